// The thumbnail sheet and HTML gallery dialogs and their workers. The
// dialogs live on the user-interface thread; a worker gets a snapshot of the
// settings, its own library handle and the folder list to read, posts its
// progress and its result to the dialog, and is cancelled by a flag.
#include "viewer/dialogs/export_dialogs.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "resources/commands.h"
#include "viewer/controls/owner_button.h"
#include "viewer/controls/spin_field.h"
#include "viewer/platform/date_time.h"
#include "viewer/dialogs/color_chooser.h"
#include "viewer/dialogs/simple_dialog.h"
#include "viewer/logic/gallery_html.h"
#include "viewer/logic/thumbnail_sheet.h"
#include "viewer/style/menus.h"
#include "viewer/dialogs/message_box.h"
#include "viewer/settings/preferences_file.h"
#include "viewer/style/style.h"
#include "viewer/platform/unix_path.h"
#include "viewer/platform/wide_text.h"
#include "viewer/platform/window_state.h"
#include "viewer/platform/worker_thread.h"

namespace {

// The five show boxes take consecutive ids from kFirstShowBox, so subtracting it gives the line
// index that OnCommand and SetControlsEnabled use; the three colour buttons are consecutive too,
// which ChooseColor relies on.
enum ControlId : int {
    kColumnsField = 1010,
    kSpacingField = 1011,
    kFrameField = 1012,
    kBackgroundButton = 1020,
    kFrameColorButton = 1021,
    kTextColorButton = 1022,
    kFirstShowBox = 1030, // 1030-1034: name, size, image size, created, modified
};

// Joined to d.folder, which ends in a backslash, both for the file RunSheet writes and for the
// path OnFinished reports to the owner.
constexpr const char16_t* kSheetName = u"Vx_Thumbnails.png"; // in the listed folder
// Height of the top band that Paint fills with the summary and RepaintSummary invalidates; the
// first control starts below it, at y 68.
constexpr int kSummaryHeight = 55;
// Wide enough for "show time modified" in the interface font.
constexpr int kShowBoxWidth = 140;

// Posted by the worker: cells done (wParam), then its result (wParam).
constexpr UINT kMsgProgress = WM_APP + 41;
constexpr UINT kMsgFinished = WM_APP + 42;

// Chooses the Preferences fields, the caption and the worker path (RunSheet or RunGallery) a
// dialog uses.
enum class ExportKind { Sheet, Gallery };

// The Preferences fields of one export.
struct StoredSettings {
    // Pointers to members, so StoreSettings and ShowExportDialog read and write either export's
    // fields with the same code, as in g_preferences.*f.columns.
    int32_t Preferences::*columns, Preferences::*frame, Preferences::*spacing;
    ILColor Preferences::*background, Preferences::*frameColor, Preferences::*textColor;
    uint8_t Preferences::*show[kLineCount];
};

constexpr StoredSettings kSheetFields = {
    &Preferences::sheetColumns,
    &Preferences::sheetFrameWidth,
    &Preferences::sheetSpacing,
    &Preferences::sheetBackground,
    &Preferences::sheetFrameColor,
    &Preferences::sheetTextColor,
    {&Preferences::sheetShowName, &Preferences::sheetShowSize, &Preferences::sheetShowImageSize,
     &Preferences::sheetShowCreated, &Preferences::sheetShowModified}};
constexpr StoredSettings kGalleryFields = {
    &Preferences::galleryColumns,
    &Preferences::galleryFrameWidth,
    &Preferences::gallerySpacing,
    &Preferences::galleryBackground,
    &Preferences::galleryFrameColor,
    &Preferences::galleryTextColor,
    {&Preferences::galleryShowName, &Preferences::galleryShowSize,
     &Preferences::galleryShowImageSize, &Preferences::galleryShowCreated,
     &Preferences::galleryShowModified}};

// Runs RunSheet or RunGallery for the dialog that holds it as its last member; its destructor
// joins, so the thread ends before any other member of that dialog is destroyed.
class ExportWorker : public WorkerThread {
public:
    explicit ExportWorker(ExportDialog& dialog) : dialog_(dialog) {}
    ~ExportWorker() override { Join(); }

protected:
    void Run() override;

private:
    ExportDialog& dialog_;
};

} // namespace

// State of one open export dialog, owned by its slot in ExportDialogs and freed on WM_DESTROY.
// While running is true the worker reads settings, colours, layout, folder and the document's
// folders, so the controls are disabled and UpdateExportSelection leaves such a dialog alone.
struct ExportDialog {
    SimpleDialog dialog;            // first: the dialog procedure's state
    ExportDialogs* slots = nullptr; // where the open dialog is held
    Document* main = nullptr;
    ExportKind kind = ExportKind::Sheet;
    HWND owner = nullptr;
    ExportSettings settings;
    ILColor background, frameColor, textColor;
    // Refreshed by StartExport just before the worker starts; kMsgProgress divides by it, which is
    // why it is not changed while running.
    uint32_t selectedCount = 0;
    // Nonzero while thumbnails are being updated; OK stays disabled and the summary says so.
    int32_t thumbnailsUpdating = 0;
    SheetLayout layout;
    PercentBar progress;
    // What the worker reads: fixed when it starts.
    std::u16string folder; // the listed folder, a DOS path ending in a backslash
    // Set only on the UI thread and read by the worker at each progress report; StartExport clears
    // it before each run.
    std::atomic<bool> cancel{false};
    // Touched only on the UI thread: true from StartExport until StopWorker has joined the worker.
    bool running = false;
    // The entries a finished gallery left out; read once the worker ended.
    std::vector<std::u16string> leftOut;
    ExportWorker worker{*this};

    const StoredSettings& Fields() const {
        return kind == ExportKind::Sheet ? kSheetFields : kGalleryFields;
    }
};

namespace {

// Returns the slot itself so callers can fill it, test it, and reset it, which frees the dialog.
std::unique_ptr<ExportDialog>& SlotOf(ExportDialogs& dialogs, ExportKind kind) {
    return kind == ExportKind::Sheet ? dialogs.sheet : dialogs.gallery;
}

// Results the worker posts; 0 is success.
enum ExportFailure : WPARAM {
    // Values count up from 0 in declaration order; FailureText has no text for kExportDone and
    // kExportCancelled, so those end the dialog without a message.
    kExportDone,
    kExportCancelled,
    kNoHandle,
    kNoSheetFile,
    kSheetWriteFailed,
    kNoSheetBand,
    kNoFolders,
    kNoPage,
};

const WCHAR* FailureText(WPARAM failure) {
    switch (failure) {
        case kNoHandle:
            return L"Failed to create IL handle";
        case kNoSheetFile:
            return L"Failed to create thumbnail sheet";
        case kSheetWriteFailed:
            return L"Failed to write thumbnail sheet";
        case kNoSheetBand:
            return L"Out of memory";
        case kNoFolders:
            return L"Failed to create directories";
        case kNoPage:
            return L"Failed to create html file";
        default:
            return nullptr;
    }
}

// Copies the DOS path into a wide buffer of twice kPathUnits units, then passes it through
// ToLibraryPath.
std::u16string LibraryPathOf(const std::u16string& dosPath) {
    WCHAR wide[kPathUnits * 2];
    CopyToWide(dosPath, wide);
    return ToLibraryPath(wide);
}

// The colours as 8-bit sRGB, in the order each export writes them.
void ToRgb(const ILColor& color, uint8_t out[3]) {
    uint8_t bgr[3];
    color.ToBGR8(bgr);
    // Reverses the ToBGR8 order, so bytes 10, 20, 30 come out as 30, 20, 10; RunSheet keeps the
    // BGR order for its band colours.
    out[0] = bgr[2];
    out[1] = bgr[1];
    out[2] = bgr[0];
}

// Worker side

// The band is a DIB section, so that GDI draws the texts straight into the
// rows the PNG writer takes.
class SheetBandSurface {
public:
    // Builds a top-down 24-bit band one cell high and as wide as the sheet, with Arial at the
    // sheet's line height and transparent text in textColor. If the DC or the section cannot be
    // made, bitmap_ stays null and Pixels returns null, the only failure RunSheet checks.
    SheetBandSurface(const SheetLayout& layout, const ILColor& textColor) {
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = static_cast<LONG>(layout.sheetWidth);
        // A negative height makes the DIB top-down, row 0 first in memory.
        info.bmiHeader.biHeight = -static_cast<LONG>(layout.cellHeight);
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        dc_ = CreateCompatibleDC(nullptr);
        if (!dc_) return;
        bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits_, nullptr, 0);
        if (!bitmap_) return;
        oldBitmap_ = SelectObject(dc_, bitmap_);
        LOGFONTW font = {};
        font.lfHeight = kSheetLineHeight;
        font.lfWeight = FW_NORMAL;
        lstrcpyW(font.lfFaceName, L"Arial");
        font_ = CreateFontIndirectW(&font);
        oldFont_ = SelectObject(dc_, font_);
        SetTextColor(dc_, textColor.ToCOLORREF());
        SetBkMode(dc_, TRANSPARENT);
    }
    // Puts the original font and bitmap back before deleting, so neither is still selected into
    // the DC when freed; only what the constructor made is released.
    ~SheetBandSurface() {
        if (oldFont_) SelectObject(dc_, oldFont_);
        if (font_) DeleteObject(font_);
        if (oldBitmap_) SelectObject(dc_, oldBitmap_);
        if (bitmap_) DeleteObject(bitmap_);
        if (dc_) DeleteDC(dc_);
    }
    SheetBandSurface(const SheetBandSurface&) = delete;
    SheetBandSurface& operator=(const SheetBandSurface&) = delete;

    uint8_t* Pixels() const { return bitmap_ ? static_cast<uint8_t*>(bits_) : nullptr; }
    HDC Context() const { return dc_; }

private:
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ oldBitmap_ = nullptr;
    HFONT font_ = nullptr;
    HGDIOBJ oldFont_ = nullptr;
    void* bits_ = nullptr;
};

// Whether a line fits the cell's width in the sheet's font.
std::function<bool(std::u16string_view)> FitsWidth(HDC dc, LONG width) {
    // Measures in whatever font is selected into dc, here the band's Arial, so the fit matches
    // what DrawTextW draws.
    return [dc, width](std::u16string_view line) {
        SIZE size = {};
        GetTextExtentPoint32W(dc, reinterpret_cast<const WCHAR*>(line.data()), int(line.size()),
                              &size);
        return size.cx <= width;
    };
}

// A date line as SheetDateLine chooses it for the cell's width.
std::u16string FileTimeText(HDC dc, const char16_t* label, int64_t seconds, LONG width) {
    WCHAR text[120];
    FormatFileTime(seconds, text, false);
    return SheetDateLine(label, ToU16(text), FitsWidth(dc, width));
}

// The text lines under a cell, centred over the cell's width: the name
// shortened in its middle, the others cut with an ellipsis when too long.
void DrawSheetTexts(HDC dc, const ExportDialog& d, int64_t x, const FileEntry& entry) {
    const SheetLayout& l = d.layout;
    const TextSpan span = SheetTextSpan(l, x);
    const LONG width = LONG(span.right - span.left);
    std::u16string lines[kLineCount];
    if (d.settings.show[kLineName])
        lines[kLineName] = SheetNameLine(EntryName(entry), FitsWidth(dc, width));
    // Rounds up to whole kilobytes: 0 bytes gives 0 kb, 1 and 1024 give 1 kb, 1025 gives 2 kb. The
    // size lines are built whether shown or not; the loop below skips hidden ones.
    const std::string kb = std::to_string((entry.size + 1023) / 1024) + " kb";
    lines[kLineSize] = std::u16string(kb.begin(), kb.end());
    const std::string size = std::to_string(entry.width) + " x " + std::to_string(entry.height);
    lines[kLineImageSize] = std::u16string(size.begin(), size.end());
    if (d.settings.show[kLineCreated])
        lines[kLineCreated] = FileTimeText(dc, u"created: ", entry.created, width);
    if (d.settings.show[kLineModified])
        lines[kLineModified] = FileTimeText(dc, u"modified: ", entry.modified, width);
    for (int line = 0; line < kLineCount; ++line) {
        if (!d.settings.show[line]) continue;
        RECT box = {LONG(span.left), LONG(l.lineTop[line]), LONG(span.right),
                    LONG(l.lineTop[line] + kSheetLineHeight)};
        std::u16string& text = lines[line];
        // DT_NOPREFIX keeps an ampersand in a file name from being taken as a mnemonic marker.
        DrawTextW(dc, reinterpret_cast<WCHAR*>(text.data()), int(text.size()), &box,
                  DT_CENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
    // GDI may batch drawing calls; flushing puts the texts into the DIB bits before they are read.
    GdiFlush(); // the writer reads the rows next
}

using Progress = std::function<bool(uint32_t done)>;

// Writes the sheet into the listed folder as one PNG, drawing each cell's texts into the same band
// through the callback, and maps the writer's result to a failure code.
WPARAM RunSheet(ExportDialog& d, ILHandle* handle, const Progress& progress) {
    SheetBandSurface surface(d.layout, d.textColor);
    if (!surface.Pixels()) return kNoSheetBand;
    SheetColors colors;
    d.background.ToBGR8(colors.background);
    d.frameColor.ToBGR8(colors.frame);
    const std::u16string path = LibraryPathOf(d.folder + kSheetName);
    const HDC dc = surface.Context();
    const SheetResult result = WriteThumbnailSheet(
        handle, path.c_str(), d.layout, colors, d.main->folders,
        [&](const SheetBand&, int64_t x, const FileEntry& entry) {
            DrawSheetTexts(dc, d, x, entry);
        },
        progress, surface.Pixels());
    switch (result) {
        case SheetResult::Written:
            return kExportDone;
        case SheetResult::Cancelled:
            return kExportCancelled;
        case SheetResult::CannotOpen:
            return kNoSheetFile;
        case SheetResult::OutOfMemory:
            return kNoSheetBand;
        case SheetResult::WriteFailed:
            // WriteFailed, like any value not listed, ends as kSheetWriteFailed.
            break;
    }
    return kSheetWriteFailed;
}

// Fills a GalleryPage from the dialog, stamps it with the local date and time, and writes the
// gallery below the listed folder; entries it skips go into d.leftOut for OnFinished.
WPARAM RunGallery(ExportDialog& d, ILHandle* handle, const Progress& progress) {
    GalleryPage page;
    page.layout = d.layout;
    for (int line = 0; line < kLineCount; ++line)
        page.show[line] = d.settings.show[line];
    ToRgb(d.textColor, page.text);
    ToRgb(d.background, page.background);
    ToRgb(d.frameColor, page.frameColor);
    page.folder = d.folder;
    SYSTEMTIME now;
    GetLocalTime(&now);
    char date[16], time[16];
    // Two digits each, with the year taken modulo 100; the time follows as hours, minutes and
    // seconds, so 9:05:07 gives 09:05:07.
    wsprintfA(date, "%02u/%02u/%02u", now.wMonth, now.wDay, now.wYear % 100);
    wsprintfA(time, "%02u:%02u:%02u", now.wHour, now.wMinute, now.wSecond);
    const GalleryResult result = WriteGallery(
        handle, LibraryPathOf(d.folder + u"Vx HTML Gallery"), page, d.main->folders,
        [](int64_t seconds) {
            WCHAR text[120];
            FormatFileTime(seconds, text, false);
            return NarrowText(text);
        },
        progress, date, time, d.leftOut);
    switch (result) {
        case GalleryResult::Written:
            return kExportDone;
        case GalleryResult::Cancelled:
            return kExportCancelled;
        case GalleryResult::NoFolders:
            return kNoFolders;
        case GalleryResult::NoPage:
            // NoPage, like any value not listed, ends as kNoPage.
            break;
    }
    return kNoPage;
}

// Runs on the worker thread with its own library handle, made from the document's creator and
// destroyed before returning. failure starts as kNoHandle so a failed ILCreateHandle is reported,
// and kMsgFinished is posted on every path, which is what ends the dialog.
void ExportWorker::Run() {
    ExportDialog& d = dialog_;
    const HWND window = d.dialog.window;
    WPARAM failure = kNoHandle;
    if (ILHandle* handle = ILCreateHandle(d.main->creator)) {
        // Posts the count of cells done and returns false once cancel is set.
        const Progress progress = [&](uint32_t done) {
            PostMessageW(window, kMsgProgress, done, 0);
            return !d.cancel.load(std::memory_order_relaxed);
        };
        failure = d.kind == ExportKind::Sheet ? RunSheet(d, handle, progress)
                                              : RunGallery(d, handle, progress);
        ILDestroyHandle(handle);
    }
    PostMessageW(window, kMsgFinished, failure, 0);
}

// Dialog side

// The texts above the controls: counts, rows and hints. Only they change;
// erasing the whole dialog would paint over its controls.
void RepaintSummary(const ExportDialog& d) {
    const RECT top = {0, 0, d.dialog.width, kSummaryHeight};
    // Null before WM_INITDIALOG, since ShowExportDialog calls UpdateLayout before the dialog
    // exists.
    if (d.dialog.window) InvalidateRect(d.dialog.window, &top, TRUE);
}

// Recomputes the layout from the settings, the preferred thumbnail size and the selection count,
// then repaints the summary to show the new row count.
void UpdateLayout(ExportDialog& d) {
    d.layout = ComputeSheetLayout(d.settings, g_preferences.thumbnailSize, d.selectedCount);
    RepaintSummary(d);
}

void UpdateOkButton(ExportDialog& d) {
    if (!d.dialog.window) return;
    // Ready only when idle, with no thumbnails being updated and at least one entry selected; the
    // last two cases have their own summary hints in Paint.
    const bool ready = !d.running && d.thumbnailsUpdating == 0 && d.selectedCount != 0;
    EnableWindow(GetDlgItem(d.dialog.window, IDOK), ready);
    RepaintSummary(d);
}

// Switches every input control except OK and Cancel, which StartExport hides instead.
void SetControlsEnabled(const ExportDialog& d, bool on) {
    for (int id : {kColumnsField, kSpacingField, kFrameField, kBackgroundButton, kFrameColorButton,
                   kTextColorButton})
        EnableWindow(GetDlgItem(d.dialog.window, id), on);
    for (int line = 0; line < kLineCount; ++line)
        EnableWindow(GetDlgItem(d.dialog.window, kFirstShowBox + line), on);
}

// Waits for a running worker (cancelled first when asked), serving the
// messages other threads send meanwhile; the owner learns that it ended,
// and which file it wrote into the listed folder (none when empty).
void StopWorker(ExportDialog& d, bool cancel, const std::u16string& written = {}) {
    if (!d.running) return;
    if (cancel) d.cancel.store(true, std::memory_order_relaxed);
    d.worker.JoinAnswering();
    d.running = false;
    // The owner may already be gone, hence the IsWindow check; written points into the caller's
    // string and is valid only for the SendMessageW call.
    if (IsWindow(d.owner))
        SendMessageW(d.owner, kMsgExportRunning, 0,
                     written.empty() ? 0 : reinterpret_cast<LPARAM>(written.c_str()));
}

// Called only by StartExport, so edits made in a dialog that is cancelled are not kept.
void StoreSettings(const ExportDialog& d) {
    const StoredSettings& f = d.Fields();
    g_preferences.*f.columns = d.settings.columns;
    g_preferences.*f.spacing = d.settings.spacing;
    g_preferences.*f.frame = d.settings.frame;
    g_preferences.*f.background = d.background;
    g_preferences.*f.frameColor = d.frameColor;
    g_preferences.*f.textColor = d.textColor;
    for (int line = 0; line < kLineCount; ++line)
        g_preferences.*f.show[line] = d.settings.show[line] ? 1 : 0;
}

// Saves the settings, recounts the selection, fixes the layout and folder the worker will read,
// tells the owner a run began, then locks the dialog and starts the worker. The recount matches
// the entries the worker will find; if none are left, nothing starts.
void StartExport(ExportDialog& d) {
    if (d.running || d.selectedCount == 0 || d.thumbnailsUpdating != 0) return;
    StoreSettings(d);
    d.selectedCount = uint32_t(CountSelectedEntries(d.main->folders)); // what the worker finds
    if (d.selectedCount == 0) return;
    UpdateLayout(d);
    d.folder = d.main->folders.folder;
    d.cancel.store(false);
    d.running = true;
    if (IsWindow(d.owner)) SendMessageW(d.owner, kMsgExportRunning, 1, 0);
    ShowWindow(GetDlgItem(d.dialog.window, IDOK), SW_HIDE);
    ShowWindow(GetDlgItem(d.dialog.window, IDCANCEL), SW_HIDE);
    SetControlsEnabled(d, false);
    SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    RepaintSummary(d);
    // A thread that cannot start ends through the same kMsgFinished path, closing the dialog with
    // the handle failure.
    if (!d.worker.Start()) PostMessageW(d.dialog.window, kMsgFinished, kNoHandle, 0);
}

// The result of the worker: the dialog closes, then a failure is shown.
void OnFinished(ExportDialog& d, WPARAM failure) {
    // A written sheet joins the List, as a saved picture does.
    const bool sheet = d.kind == ExportKind::Sheet && failure == kExportDone;
    // Joins the worker, which has posted its last message, and reports the written sheet's DOS
    // path to the owner, or none for a gallery or a failure.
    StopWorker(d, false, sheet ? d.folder + kSheetName : std::u16string());
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    Document& main = *d.main;
    const WCHAR* text = FailureText(failure);
    std::u16string leftOut;
    // Everything shown afterwards is copied out of d first, because closing frees it; the left-out
    // list is reported only when there is no failure.
    if (!text && !d.leftOut.empty()) leftOut = GalleryLeftOutText(d.leftOut);
    CloseSimpleDialog(d.dialog, IDOK); // d is gone from here on
    if (text) ShowMessageBox(main, BOX_ERROR, text);
    if (!leftOut.empty())
        ShowMessageBox(main, BOX_ERROR, reinterpret_cast<const WCHAR*>(leftOut.c_str()));
}

// id minus kBackgroundButton indexes both arrays, so the buttons must stay in this order. The
// chooser works on an 8-bit RGB colour with no palette, and the button is repainted only when the
// chooser reports a changed colour.
void ChooseColor(ExportDialog& d, int id) {
    static const WCHAR* const kCaptions[] = {L"Background Color", L"Frame Color", L"Text Color"};
    ILColor* colors[] = {&d.background, &d.frameColor, &d.textColor};
    const int i = id - kBackgroundButton;
    if (ShowColorChooser(*d.main, d.dialog.window, kCaptions[i], IL_RGB8, *colors[i], nullptr))
        SetColorButtonColor(GetDlgItem(d.dialog.window, id), colors[i]->ToCOLORREF());
}

// Spin fields and show boxes copy their new value into the settings and go on to UpdateLayout; OK,
// Cancel and the colour buttons return early, since none of them changes the layout.
void OnCommand(ExportDialog& d, int id) {
    const HWND window = d.dialog.window;
    switch (id) {
        case IDOK:
            StartExport(d);
            return;
        case IDCANCEL:
            // Cancel sets the flag and waits for the worker before closing, so the dialog is not
            // freed while the worker reads it.
            StopWorker(d, true);
            CloseSimpleDialog(d.dialog, IDCANCEL);
            return;
        case kColumnsField:
            d.settings.columns = GetSpinValue(GetDlgItem(window, id));
            break;
        case kSpacingField:
            d.settings.spacing = GetSpinValue(GetDlgItem(window, id));
            break;
        case kFrameField:
            d.settings.frame = GetSpinValue(GetDlgItem(window, id));
            break;
        case kBackgroundButton:
        case kFrameColorButton:
        case kTextColorButton:
            ChooseColor(d, id);
            return;
        default:
            if (id < kFirstShowBox || id >= kFirstShowBox + int{kLineCount}) return;
            d.settings.show[id - kFirstShowBox] = IsButtonChecked(GetDlgItem(window, id));
            break;
    }
    UpdateLayout(d);
}

void CreateControls(ExportDialog& d) {
    const HWND w = d.dialog.window;
    const ExportSettings& s = d.settings;
    // Ranges 1-100, 1-100 and 0-10 match the hints Paint draws beside the fields; each field sits
    // 2 pixels above its label's y.
    CreateSpinField(w, kColumnsField, 66, 68, 48, 1, 100, s.columns);
    CreateSpinField(w, kSpacingField, 66, 92, 48, 1, 100, s.spacing);
    CreateSpinField(w, kFrameField, 66, 116, 48, 0, 10, s.frame);
    static const WCHAR* const kShowTexts[kLineCount] = {L"show file name", L"show file size",
                                                        L"show image size", L"show time created",
                                                        L"show time modified"};
    for (int line = 0; line < kLineCount; ++line)
        CreateCheckBox(w, kFirstShowBox + line, kShowTexts[line], 10, 145 + 20 * line,
                       kShowBoxWidth, s.show[line]);
    CreateColorButton(w, kBackgroundButton, L"Background ...", 10, 252, 112,
                      d.background.ToCOLORREF());
    CreateColorButton(w, kFrameColorButton, L"Frame ...", 10, 276, 112, d.frameColor.ToCOLORREF());
    CreateColorButton(w, kTextColorButton, L"Text ...", 10, 300, 112, d.textColor.ToCOLORREF());
}

void Text(HDC dc, int x, int y, const WCHAR* text) {
    TextOutW(dc, x, y, text, lstrlenW(text));
}

// The hint shown without a selection, the longest lines of the summary.
constexpr const WCHAR* kNoSelectionHint[] = {L"No thumbnails selected!",
                                             L"Use [Ctrl] + [left mouse button] and/or",
                                             L"the 'Select' menu within the list window."};

// At least 220 pixels, wider where the summary's lines need it in the font
// the dialog paints them with (10 pixels on either side).
int DialogWidth() {
    const HDC dc = GetDC(nullptr);
    const HGDIOBJ old = SelectObject(dc, g_interfaceFonts.smallFont);
    int width = 220;
    for (const WCHAR* line : kNoSelectionHint) {
        SIZE size = {};
        GetTextExtentPoint32W(dc, line, lstrlenW(line), &size);
        width = std::max(width, 10 + static_cast<int>(size.cx) + 10);
    }
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return width;
}

// Draws on WM_ERASEBKGND. The summary shows one of three messages, checked in this order: no
// selection, thumbnails updating, then the count and row lines; the progress bar appears only
// while running.
void Paint(const ExportDialog& d, HDC dc) {
    const HGDIOBJ pen = PaintSimpleDialogBackground(d.dialog, dc, true);
    const RECT top = {0, 0, d.dialog.width, kSummaryHeight};
    FillRect(dc, &top, g_styleBrushes.Face);
    SetBkMode(dc, TRANSPARENT);
    if (d.selectedCount == 0) {
        for (int line = 0; line < 3; ++line)
            Text(dc, 10, 10 + 15 * line, kNoSelectionHint[line]);
    } else if (d.thumbnailsUpdating != 0) {
        Text(dc, 10, 10, L"Updating thumbnails!");
        Text(dc, 10, 32, L"Please wait...");
    } else {
        WCHAR line[64];
        wsprintfW(line, L"Thumbnails: %d", int(d.selectedCount));
        Text(dc, 10, 10, line);
        wsprintfW(line, L"Sheet rows: %d", int(d.layout.rows));
        Text(dc, 10, 25, line);
    }
    Text(dc, 10, 70, L"Columns:");
    Text(dc, 10, 94, L"Spacing:");
    Text(dc, 10, 118, L"Frame:");
    Text(dc, 120, 70, L"(1 - 100)");
    Text(dc, 120, 94, L"(1 - 100)");
    Text(dc, 120, 118, L"(0 - 10)");
    if (d.running) d.progress.Draw(dc);
    RestoreSimpleDialogPen(dc, pen);
}

INT_PTR ExportDialogMessage(ExportDialog& d, HWND window, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            BeginSimpleDialog(d.dialog, window);
            CreateControls(d);
            EndSimpleDialogSetup(d.dialog);
            UpdateOkButton(d);
            return TRUE;
        case WM_ERASEBKGND:
            Paint(d, reinterpret_cast<HDC>(wParam));
            return TRUE;
        case WM_COMMAND:
            OnCommand(d, LOWORD(wParam));
            return TRUE;
        case kMsgProgress:
            // Reports that arrive after StopWorker are dropped; the bar shows done over the count,
            // so 30 of 120 cells is 0.25.
            if (d.running && d.selectedCount)
                d.progress.Update(window, double(wParam) / d.selectedCount);
            return TRUE;
        case kMsgFinished:
            OnFinished(d, wParam);
            return TRUE;
        case WM_DESTROY: {
            StopWorker(d, true);
            // Clears the pointer kept in DWLP_USER before the object it points to is freed.
            SetWindowLongPtrW(window, DWLP_USER, 0);
            SlotOf(*d.slots, d.kind).reset(); // d is gone from here on
            return TRUE;
        }
        default:
            return FALSE;
    }
}

// Opens at most one dialog per kind: with the slot filled the call does nothing. The dialog starts
// from the stored preferences, the current selection and the shared thumbnail-update count; if it
// cannot be shown, the slot is emptied again.
void ShowExportDialog(ExportDialogs& dialogs, Document& state, HWND owner, ExportKind kind) {
    std::unique_ptr<ExportDialog>& slot = SlotOf(dialogs, kind);
    if (slot) return;
    slot = std::make_unique<ExportDialog>();
    ExportDialog& d = *slot;
    d.slots = &dialogs;
    d.main = &state;
    d.kind = kind;
    d.owner = owner;
    const StoredSettings& f = d.Fields();
    d.settings.columns = g_preferences.*f.columns;
    d.settings.spacing = g_preferences.*f.spacing;
    d.settings.frame = g_preferences.*f.frame;
    // A damaged preferences file must not reach the controls or the layout.
    d.settings = ClampExportSettings(d.settings);
    for (int line = 0; line < kLineCount; ++line)
        d.settings.show[line] = g_preferences.*f.show[line] != 0;
    d.background = g_preferences.*f.background;
    d.frameColor = g_preferences.*f.frameColor;
    d.textColor = g_preferences.*f.textColor;
    d.selectedCount = uint32_t(CountSelectedEntries(d.main->folders));
    d.thumbnailsUpdating = dialogs.thumbnailsUpdating;
    UpdateLayout(d);
    d.progress.Init(100, 338, 112);
    SetupSimpleDialog(d.dialog,
                      kind == ExportKind::Sheet ? L"Create Thumbnail Sheet" : L"Create HTML",
                      DialogWidth(), 362, 2, true, state.host->OwnerWindow());
    if (!ShowSimpleDialogModeless(d.dialog, owner, DialogProcOf<ExportDialog, ExportDialogMessage>,
                                  &d))
        slot.reset();
}

// Visits the open dialogs, sheet first, then gallery.
template <typename Visit>
void ForEachDialog(ExportDialogs& dialogs, Visit visit) {
    for (ExportKind kind : {ExportKind::Sheet, ExportKind::Gallery})
        if (ExportDialog* d = SlotOf(dialogs, kind).get()) visit(*d);
}

} // namespace

ExportDialogs::ExportDialogs() = default;

// Closing through IDCANCEL cancels and joins any running worker before the slots are destroyed.
ExportDialogs::~ExportDialogs() {
    CloseExportDialogs(*this);
}

void ShowSheetExportDialog(ExportDialogs& dialogs, Document& state, HWND owner) {
    ShowExportDialog(dialogs, state, owner, ExportKind::Sheet);
}

void ShowGalleryExportDialog(ExportDialogs& dialogs, Document& state, HWND owner) {
    ShowExportDialog(dialogs, state, owner, ExportKind::Gallery);
}

void UpdateExportSelection(ExportDialogs& dialogs, int32_t selectedCount) {
    ForEachDialog(dialogs, [&](ExportDialog& d) {
        if (d.running) return;
        // A running dialog keeps the count its worker started with; a negative count is taken as
        // 0.
        d.selectedCount = uint32_t(std::max(selectedCount, 0));
        UpdateLayout(d);
        UpdateOkButton(d);
    });
}

void UpdateExportThumbnails(ExportDialogs& dialogs, int32_t thumbnailsUpdating) {
    // Kept in dialogs too, so a dialog opened later starts with it.
    dialogs.thumbnailsUpdating = thumbnailsUpdating;
    ForEachDialog(dialogs, [&](ExportDialog& d) {
        d.thumbnailsUpdating = thumbnailsUpdating;
        UpdateOkButton(d);
    });
}

// Each open dialog gets a synchronous IDCANCEL, which cancels and waits for its worker, then
// closes it.
void CloseExportDialogs(ExportDialogs& dialogs) {
    for (ExportKind kind : {ExportKind::Sheet, ExportKind::Gallery})
        if (ExportDialog* d = SlotOf(dialogs, kind).get())
            SendMessageW(d->dialog.window, WM_COMMAND, IDCANCEL, 0);
}

void RedrawExportDialogs(ExportDialogs& dialogs) {
    ForEachDialog(dialogs, [](ExportDialog& d) {
        // Invalidates and erases the whole window, frame and child controls included, so Paint and
        // the controls redraw in the current style.
        RedrawWindow(d.dialog.window, nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
    });
}
