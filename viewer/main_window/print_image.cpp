#include "viewer/main_window/print_image.h"

#include <commdlg.h>

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>

#include "imglib/io/path.h"
#include "imglib/io/replacement.h"

#include "viewer/dialogs/library_messages.h"
#include "viewer/dialogs/long_file_names.h"
#include "viewer/dialogs/message_box.h"
#include "viewer/logic/dialog_names.h"
#include "viewer/logic/print_file.h"
#include "viewer/logic/print_layout.h"
#include "viewer/logic/unix_file_transfer.h"
#include "viewer/platform/unix_path.h"
#include "viewer/platform/wide_text.h"

namespace {

const WCHAR* SpoolerErrorText(int result) {
    switch (result) {
        case SP_OUTOFMEMORY:
            return L"Print spooler out of memory.";
        case SP_OUTOFDISK:
            return L"Print spooler out of disk space.";
        case SP_USERABORT:
        case SP_APPABORT:
            return L"Print spooler aborted.";
        default:
            return L"Print spooler reported an error.";
    }
}

void PrintPage(const MainWindowState& state, HDC printer) {
    const PrintResolution screen = {GetDeviceCaps(state.mainDC, LOGPIXELSX),
                                    GetDeviceCaps(state.mainDC, LOGPIXELSY)};
    const PrintResolution paper = {GetDeviceCaps(printer, LOGPIXELSX),
                                   GetDeviceCaps(printer, LOGPIXELSY)};
    const PrintRect rect = FitPrintPicture(
        static_cast<int32_t>(state.display.Width()), static_cast<int32_t>(state.display.Height()),
        screen, paper, GetDeviceCaps(printer, HORZRES), GetDeviceCaps(printer, VERTRES));
    if (rect.width <= 0 || rect.height <= 0) return;
    // A bitmap larger than its place on the page goes as its area-averaged
    // copy of the printer's pixels: the printer places no more, and a large
    // photo would spool hundreds of megabytes for the same page.
    SetStretchBltMode(printer, HALFTONE);
    SetBrushOrgEx(printer, 0, 0, nullptr);
    state.display.DrawScaled(printer, rect.x, rect.y, rect.width, rect.height);
}

// Spools the document into the printer, or into the file when one is
// given: one page per copy. Answers the first spooler result of zero or
// less, 1 when every call succeeded.
int SpoolDocument(const MainWindowState& state, HDC printer, int copies, const WCHAR* file) {
    WCHAR name[240];
    wsprintfW(name, L"Vx print job [%.224s]", state.displayName);
    DOCINFOW doc = {};
    doc.cbSize = sizeof doc;
    doc.lpszDocName = name;
    doc.lpszOutput = file;
    int result = StartDocW(printer, &doc);
    if (result <= 0) return result;
    for (int copy = 0; copy < copies && result > 0; ++copy) {
        result = StartPage(printer);
        if (result <= 0) break;
        PrintPage(state, printer);
        result = EndPage(printer);
    }
    if (result > 0) result = EndDoc(printer);
    // A half-spooled document is taken back rather than left to print.
    if (result <= 0) AbortDoc(printer);
    return result;
}

// "Print to file" ticked: the print path asks no name and would write a file
// named after the port ("FILE:") in the working folder, so the user names
// the file here, starting in the picture's folder with its name. False when
// the user cancelled or the dialog failed (told in a box).
bool AskPrintFile(MainWindowState& state, WCHAR (&file)[kPathUnits]) {
    CopyToWide(PrintFileStart(ToU16(state.currentPath)), file);
    LongNameChoice longName;
    longName.state = &state;
    longName.force = [](const std::u16string& chosen, DWORD row) {
        return PrintFileName(chosen, row);
    };
    DWORD row = kPrinterFilesRow;
    for (;;) {
        longName.chosen = false;
        OPENFILENAMEW dialog = {};
        dialog.lStructSize = sizeof dialog;
        dialog.hwndOwner = state.window;
        dialog.lpstrFilter = L"Printer files (*.prn)\0*.prn\0All files (*.*)\0*.*\0";
        dialog.nFilterIndex = row;
        dialog.lpstrFile = file;
        dialog.nMaxFile = kPathUnits;
        StartWhereTheDialogCan(dialog, longName);
        dialog.lpstrTitle = L"Print to file";
        dialog.lpstrDefExt = L"prn";
        dialog.lpfnHook = LongNamesHookProc;
        dialog.lCustData = reinterpret_cast<LPARAM>(&longName);
        // The dialog asks nothing about replacing: its test folds letter
        // case, so it would ask about a file of another spelling, and could
        // not name the one there. Every name is asked about here, as its
        // folder spells it, and No goes back to the dialog.
        dialog.Flags = OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_EXPLORER |
                       OFN_ENABLEHOOK | OFN_ENABLESIZING;
        const bool asked = GetSaveFileNameW(&dialog) != FALSE;
        if (!asked && !longName.chosen) {
            if (CommDlgExtendedError() != 0)
                ShowError(state, L"Print to file: the file name cannot be used (not valid).");
            return false;
        }
        if (!asked) {
            lstrcpynW(file, longName.path, kPathUnits);
            if (longName.filterIndex) dialog.nFilterIndex = longName.filterIndex;
        }
        row = dialog.nFilterIndex;
        const std::u16string typed = ToU16(file);
        const TypedNameAnswer forced = ForcedChoice(
            typed, [row](const std::u16string& chosen) { return PrintFileName(chosen, row); });
        if (forced.answer == NameAnswer::Refuse) {
            RefuseName(state, forced, state.window);
            continue;
        }
        CopyToWide(forced.path, file);
        if (!FileExistsAsSpelled(file)) return true;
        const std::u16string question =
            SpelledOnDisk(file) + u" already exists.\nDo you want to replace it?";
        WCHAR text[kPathUnits + 64];
        CopyToWide(question, text);
        if (AskConfirmation(state, text, false) == 1) return true;
    }
}

// The spooler's output file: the temporary of a file in the temporary
// folder that never takes that file's place (imglib/io/replacement.h), so
// that it is made under a free name and noted until it goes, and a print
// cut short leaves nothing that the next start does not clear. Its DOS path,
// short enough for the spooler's buffers, goes into dosPath.
bool MakeSpoolFile(std::optional<ILFileReplacement>& spool,
                   WCHAR (&dosPath)[kSpoolerPathUnits]) {
    WCHAR folder[kSpoolerPathUnits] = {};
    static const WCHAR kName[] = L"vxprint.prn";
    const DWORD units = GetTempPathW(kSpoolerPathUnits, folder);
    if (units == 0 || units + ARRAYSIZE(kName) > kSpoolerPathUnits) return false;
    WCHAR named[kSpoolerPathUnits];
    lstrcpyW(named, folder);
    lstrcatW(named, kName);
    const std::u16string unixPath = ToLibraryPath(named);
    if (unixPath.empty()) return false;
    spool.emplace(unixPath);
    if (spool->Error()) return false;
    const std::u16string& temporary = spool->TemporaryPath();
    const std::u16string name = temporary.substr(temporary.rfind(u'/') + 1);
    const std::u16string dos = ToU16(folder) + name;
    if (dos.size() >= kSpoolerPathUnits) return false;
    CopyToWide(dos, dosPath);
    return true;
}

// "Print to file" ticked: the dialog may say so in its flags or only in the
// port it returns for the printer.
bool PrintsToFile(const PRINTDLGEXA& dialog) {
    if (dialog.Flags & PD_PRINTTOFILE) return true;
    const auto* names = static_cast<const DEVNAMES*>(GlobalLock(dialog.hDevNames));
    if (!names) return false;
    const bool file = lstrcmpiA(reinterpret_cast<const char*>(names) + names->wOutputOffset,
                                "FILE:") == 0;
    GlobalUnlock(dialog.hDevNames);
    return file;
}

void ShowPrintFileFailure(MainWindowState& state, const WCHAR* file, std::u16string_view reason) {
    const std::u16string text = FormatPrintFileFailure(ToU16(file), reason);
    ShowError(state, reinterpret_cast<const WCHAR*>(text.c_str()));
}

// The busy cursor for the spooling, which reads no messages: the system
// puts a cursor on the window it last saw under the pointer, which after
// the dialogs closed is one of them until the pointer's news are read. Asking
// where the pointer is waits for the display's answer, and so for the news
// it sent before; the peek reads them.
void ShowBusyCursor() {
    POINT pointer;
    GetCursorPos(&pointer);
    MSG message;
    PeekMessageW(&message, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_NOREMOVE);
    SetCursor(LoadCursorA(nullptr, IDC_WAIT));
}

// Writes the spooled document as the chosen file through the library's
// writer: whole or not at all, a file replaced keeping its mode and a link
// its place. 0 or the C library's error.
int WritePrintFile(const ILFileReplacement& spool, const WCHAR* file) {
    const auto from = ILPathToUtf8(spool.TemporaryPath().c_str());
    const auto to = ILPathToUtf8(ToLibraryPath(file).c_str());
    if (!from || !to || to->empty()) return ENOENT;
    return WriteUnixFileFrom(*from, *to, true);
}

void PrintWithDialogResult(MainWindowState& state, const PRINTDLGEXA& dialog) {
    if (!dialog.hDC) return;
    if (!(GetDeviceCaps(dialog.hDC, RASTERCAPS) & RC_STRETCHDIB)) {
        ShowError(state, L"Printer does not support bitmaps.");
        return;
    }
    // Printed to a file, the document is spooled into a temporary file and
    // then written as the chosen file by Unix paths: the spooler overruns
    // its buffers on a path deeper than they hold, writes over a file in
    // place, and says no more than "error" when the folder takes no file.
    WCHAR file[kPathUnits] = {};
    WCHAR spoolPath[kSpoolerPathUnits] = {};
    std::optional<ILFileReplacement> spool;
    if (PrintsToFile(dialog)) {
        if (!AskPrintFile(state, file)) return;
        if (!MakeSpoolFile(spool, spoolPath)) {
            ShowPrintFileFailure(state, file,
                                 u"No temporary file can be made for the printer.");
            return;
        }
    }
    EnableWindow(state.window, FALSE);
    ShowBusyCursor();
    const int result = SpoolDocument(state, dialog.hDC, static_cast<int>(dialog.nCopies),
                                     spool ? spoolPath : nullptr);
    const int written = spool && result > 0 ? WritePrintFile(*spool, file) : 0;
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    EnableWindow(state.window, TRUE);
    if (result <= 0)
        ShowError(state, SpoolerErrorText(result));
    else if (written != 0)
        ShowPrintFileFailure(state, file, WriteErrorReason(written));
}

} // namespace

bool PrintImage(MainWindowState& state) {
    auto* dialog = static_cast<PRINTDLGEXA*>(GlobalAlloc(GPTR, sizeof(PRINTDLGEXA)));
    if (!dialog) {
        ShowOutOfMemory(state);
        return false;
    }
    dialog->lStructSize = sizeof *dialog;
    dialog->hwndOwner = state.window;
    dialog->Flags = PD_RETURNDC | PD_NOSELECTION | PD_NOPAGENUMS | PD_NOCURRENTPAGE;
    dialog->nMinPage = 1;
    dialog->nMaxPage = 1;
    dialog->nCopies = 1;
    dialog->nStartPage = START_PAGE_GENERAL;
    const HRESULT shown = PrintDlgExA(dialog);
    if (FAILED(shown))
        ShowError(state, shown == E_OUTOFMEMORY ? L"Print dialog out of memory."
                                                : L"Print dialog reported an error.");
    else if (dialog->dwResultAction == PD_RESULT_PRINT)
        PrintWithDialogResult(state, *dialog);
    if (dialog->hDC) DeleteDC(dialog->hDC);
    if (dialog->hDevMode) GlobalFree(dialog->hDevMode);
    if (dialog->hDevNames) GlobalFree(dialog->hDevNames);
    GlobalFree(dialog);
    return true;
}
