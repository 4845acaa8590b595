// The shell's headers come before ImgLib's: both declare an ILFree.
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include "viewer/platform/shell_services.h"

#include <sys/stat.h>

#include <string>

#include "imglib/io/path.h"

#include "viewer/logic/dialog_names.h"
#include "viewer/logic/open_texts.h"
#include "viewer/platform/unix_path.h"
#include "viewer/platform/wide_text.h"

namespace {

// The program the shell started for the help page, watched on a thread of
// its own: a launcher that finds no browser ends at once with a failure
// and shows nothing, so the user hears it from the viewer. A program still
// running after the wait (a browser itself) is taken as showing the page.
struct HelpProgram {
    HANDLE process;
    HWND owner;
    UINT failedMessage;
};
constexpr DWORD kHelpProgramWaitMs = 15000;

DWORD WINAPI WatchHelpProgramThread(void* parameter) {
    const HelpProgram* watched = static_cast<HelpProgram*>(parameter);
    DWORD code = 0;
    if (WaitForSingleObject(watched->process, kHelpProgramWaitMs) == WAIT_OBJECT_0 &&
        GetExitCodeProcess(watched->process, &code) && code != 0)
        PostMessageW(watched->owner, watched->failedMessage, 0, 0);
    CloseHandle(watched->process);
    delete watched;
    return 0;
}

void WatchHelpProgram(HANDLE process, HWND owner, UINT failedMessage) {
    auto* watched = new HelpProgram{process, owner, failedMessage};
    const HANDLE thread = CreateThread(nullptr, 0, WatchHelpProgramThread, watched, 0, nullptr);
    if (thread) {
        CloseHandle(thread);
        return;
    }
    CloseHandle(process);
    delete watched;
}

void ShowInvalidSelection(HWND chooser, const WCHAR* typed) {
    WCHAR text[kPathUnits + 20] = L"Invalid selection\n";
    lstrcpynW(text + lstrlenW(text), typed, kPathUnits);
    MessageBoxW(chooser, text, L"Error", MB_ICONWARNING);
}

// What the user picked in the chooser's tree and, on OK, the folder typed
// into its "Folder:" field. A chooser may hand back the picked folder
// whatever was typed, so the viewer reads the field itself.
struct FolderChoice {
    WNDPROC chooserProc = nullptr;
    WCHAR pickedPath[kPathUnits] = {};
    WCHAR pickedName[MAX_PATH] = {};
    WCHAR filled[kPathUnits] = {}; // the field as the chooser itself filled it
    WCHAR typed[kPathUnits] = {};
};

constexpr WCHAR kFolderChoiceProp[] = L"VxFolderChoice";

// The folder of a tree item, as deep as the viewer keeps paths (the shell's
// plain call stops at MAX_PATH units); empty for an item that is no folder
// of the file system.
void ItemPath(PCIDLIST_ABSOLUTE item, WCHAR (&path)[kPathUnits]) {
    if (!SHGetPathFromIDListEx(item, path, kPathUnits, GPFIDL_DEFAULT)) path[0] = 0;
}

// The field's text as a folder path, whole: as it stands when absolute (a
// drive or a network name), else inside the folder picked in the tree (the
// one shown), never the process's working folder. Empty for an empty field
// or one the chooser filled itself with the picked folder's name.
std::u16string TypedFolder(const FolderChoice& choice, const WCHAR* text) {
    if (!text[0] || lstrcmpiW(text, choice.pickedName) == 0 || lstrcmpW(text, choice.filled) == 0)
        return {};
    return TypedPath(ToU16(choice.pickedPath), ToU16(text));
}

HWND FolderField(HWND chooser) {
    return FindWindowExW(chooser, nullptr, L"Edit", nullptr);
}

// The chooser's field stops at its visible width, which cuts a long folder
// typed or pasted into it; an edit takes that style only at its creation, so
// the field is made again in its place, scrolling with the text.
void LetFolderFieldScroll(HWND chooser) {
    const HWND field = FolderField(chooser);
    if (!field) return;
    const LONG style = GetWindowLongW(field, GWL_STYLE);
    if (style & ES_AUTOHSCROLL) return;
    RECT rect = {};
    GetWindowRect(field, &rect);
    MapWindowPoints(nullptr, chooser, reinterpret_cast<POINT*>(&rect), 2);
    WCHAR text[kPathUnits] = {};
    GetWindowTextW(field, text, kPathUnits);
    const HWND scrolling = CreateWindowExW(
        GetWindowLongW(field, GWL_EXSTYLE), L"Edit", text, style | ES_AUTOHSCROLL, rect.left,
        rect.top, rect.right - rect.left, rect.bottom - rect.top, chooser,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(GetDlgCtrlID(field))),
        GetModuleHandleW(nullptr), nullptr);
    if (!scrolling) return;
    SendMessageW(scrolling, WM_SETFONT, SendMessageW(field, WM_GETFONT, 0, 0), FALSE);
    SetWindowPos(scrolling, field, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    DestroyWindow(field);
}

// A typed folder the viewer cannot keep: named and refused, the chooser
// stays open.
void ShowFolderTooLong(HWND chooser, const std::u16string& typed) {
    const std::u16string text = FormatPathTooLong(typed, kPathUnits);
    MessageBoxW(chooser, reinterpret_cast<const WCHAR*>(text.c_str()), L"Error", MB_ICONWARNING);
}

// OK with a typed folder: one that exists is taken, any other keeps the
// chooser open behind the "Invalid selection" box.
LRESULT CALLBACK ChooserProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* choice = static_cast<FolderChoice*>(GetPropW(window, kFolderChoiceProp));
    if (!choice) return DefWindowProcW(window, message, wParam, lParam);
    const WNDPROC chooserProc = choice->chooserProc;
    if (message == WM_COMMAND && LOWORD(wParam) == IDOK) {
        const HWND field = FolderField(window);
        const int length = field ? GetWindowTextLengthW(field) : 0;
        if (length >= static_cast<int>(kPathUnits)) {
            std::u16string typed(static_cast<size_t>(length) + 1, u'\0');
            GetWindowTextW(field, reinterpret_cast<WCHAR*>(typed.data()), length + 1);
            typed.resize(static_cast<size_t>(length));
            ShowFolderTooLong(window, typed);
            return 0;
        }
        WCHAR text[kPathUnits] = {};
        if (field) GetWindowTextW(field, text, kPathUnits);
        choice->typed[0] = 0;
        const std::u16string typed = TypedFolder(*choice, text);
        if (typed.size() >= kPathUnits) {
            ShowFolderTooLong(window, typed);
            return 0;
        }
        if (!typed.empty()) {
            CopyToWide(typed, choice->typed);
            // The folder spelled so, not one Wine's lookup would take for it.
            const std::u16string unixPath = ToLibraryPath(choice->typed);
            ILPathStat status;
            const bool isFolder = !unixPath.empty() &&
                                  ILPathStatOf(unixPath.c_str(), &status) && status.isDirectory;
            // A relative name with no folder picked to hold it names none.
            const bool relative = AbsoluteDosPath(ToU16(text)).empty();
            if ((relative && !choice->pickedPath[0]) || !isFolder) {
                choice->typed[0] = 0;
                ShowInvalidSelection(window, text);
                return 0;
            }
        }
    } else if (message == WM_NCDESTROY) {
        RemovePropW(window, kFolderChoiceProp);
    }
    return CallWindowProcW(chooserProc, window, message, wParam, lParam);
}

int CALLBACK BrowseFolderCallback(HWND window, UINT message, LPARAM parameter, LPARAM data) {
    auto* choice = reinterpret_cast<FolderChoice*>(data);
    switch (message) {
        case BFFM_INITIALIZED:
            SetWindowTextW(window, L"Select folder");
            LetFolderFieldScroll(window);
            SetPropW(window, kFolderChoiceProp, choice);
            if (const HWND field = FolderField(window))
                GetWindowTextW(field, choice->filled, kPathUnits);
            choice->chooserProc = reinterpret_cast<WNDPROC>(
                SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ChooserProc)));
            return 0;
        case BFFM_SELCHANGED: {
            const auto item = reinterpret_cast<PCIDLIST_ABSOLUTE>(parameter);
            ItemPath(item, choice->pickedPath);
            SHFILEINFOW info = {};
            SHGetFileInfoW(reinterpret_cast<const WCHAR*>(item), 0, &info, sizeof info,
                           SHGFI_PIDL | SHGFI_DISPLAYNAME);
            lstrcpynW(choice->pickedName, info.szDisplayName, MAX_PATH);
            if (const HWND field = FolderField(window))
                GetWindowTextW(field, choice->filled, kPathUnits);
            return 0;
        }
        case BFFM_VALIDATEFAILEDW:
            ShowInvalidSelection(window, reinterpret_cast<const WCHAR*>(parameter));
            return 1; // keep the chooser open
        default:
            return 0;
    }
}

} // namespace

ShellAnswer DeleteToRecycleBin(const WCHAR* paths) {
    if (!paths) return {ERROR_INVALID_PARAMETER, false};
    SHFILEOPSTRUCTW op = {};
    op.wFunc = FO_DELETE;
    op.pFrom = paths;
    op.fFlags = FOF_ALLOWUNDO | FOF_SILENT;
    const int code = SHFileOperationW(&op);
    return {code, op.fAnyOperationsAborted != FALSE};
}

bool IsSameFile(const WCHAR* a, const WCHAR* b) {
    const auto first = ILPathToUtf8(ToLibraryPath(a).c_str());
    const auto second = ILPathToUtf8(ToLibraryPath(b).c_str());
    struct stat one, other;
    return first && second && !first->empty() && !second->empty() &&
           stat(first->c_str(), &one) == 0 && stat(second->c_str(), &other) == 0 &&
           one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

DWORD WhyFileStays(const WCHAR* path) {
    // Opened for writing and closed unwritten, the file is unchanged; the
    // system refuses it when the file is held fixed.
    const HANDLE file =
        CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return GetLastError();
    CloseHandle(file);
    // A folder that takes no new file lets none go either.
    WCHAR folder[kPathUnits] = {};
    lstrcpynW(folder, path, kPathUnits);
    WCHAR* slash = nullptr;
    for (WCHAR* p = folder; *p; ++p)
        if (*p == L'\\') slash = p;
    if (!slash) return 0;
    slash[1] = 0;
    // A new name of its own (CREATE_NEW touches no file that is there),
    // gone again when closed.
    WCHAR probe[kPathUnits + 40] = {};
    wsprintfW(probe, L"%s~vx%lx.%lx.tmp", folder, GetCurrentProcessId(), GetTickCount());
    const HANDLE made = CreateFileW(probe, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (made == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_EXISTS ? 0 : error;
    }
    CloseHandle(made);
    return 0;
}

bool RecycleFile(const WCHAR* path) {
    // The list form needs a second terminator after the one path.
    WCHAR list[kPathUnits + 1] = {};
    lstrcpynW(list, path, kPathUnits);
    return DeleteToRecycleBin(list).Done();
}

bool ChooseFolder(HWND owner, const WCHAR* title, WCHAR (&path)[kPathUnits]) {
    FolderChoice choice;
    BROWSEINFOW info = {};
    info.hwndOwner = owner;
    info.lpszTitle = title;
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_EDITBOX | BIF_VALIDATE | BIF_NEWDIALOGSTYLE;
    info.lpfn = BrowseFolderCallback;
    info.lParam = reinterpret_cast<LPARAM>(&choice);
    PIDLIST_ABSOLUTE item = SHBrowseForFolderW(&info);
    if (!item) return false;
    WCHAR chosen[kPathUnits] = {};
    ItemPath(item, chosen);
    const bool ok = chosen[0] != 0;
    CoTaskMemFree(item);
    if (choice.typed[0]) {
        lstrcpynW(path, choice.typed, kPathUnits);
        return true;
    }
    if (ok) lstrcpynW(path, chosen, kPathUnits);
    return ok;
}

bool HelpPagePath(WCHAR (&path)[kPathUnits]) {
    int count = 0;
    LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
    path[0] = 0;
    if (args && count > 0) {
        lstrcpynW(path, args[0], kPathUnits);
        // A program path without a folder part: look beside the working folder.
        WCHAR* slash = nullptr;
        for (WCHAR* p = path; *p; ++p)
            if (*p == L'\\') slash = p;
        if (slash)
            slash[1] = 0;
        else
            path[0] = 0;
    }
    if (args) LocalFree(args);
    if (lstrlenW(path) + 11 >= static_cast<int>(kPathUnits)) return false;
    lstrcatW(path, L"Doc\\Vx.htm");
    return true;
}

INT_PTR ShowHelp(HWND owner, WCHAR (&path)[kPathUnits], UINT failedMessage) {
    if (!HelpPagePath(path)) return SE_ERR_FNF;
    SHELLEXECUTEINFOW run = {};
    run.cbSize = sizeof run;
    run.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    run.hwnd = owner;
    run.lpVerb = L"open";
    run.lpFile = path;
    run.nShow = SW_SHOWNORMAL;
    ShellExecuteExW(&run);
    const auto answer = reinterpret_cast<INT_PTR>(run.hInstApp);
    if (run.hProcess) WatchHelpProgram(run.hProcess, owner, failedMessage);
    return answer;
}
