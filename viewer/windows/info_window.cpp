/*
 * Draws the Info tool window: three banded sections of label and value rows (the file, the image
 * as stored, the image as held now) above a row of five page buttons and a read-only text field
 * for one metadata page. RebuildTexts runs when the window opens and whenever the document reports
 * new info. It formats every value into `texts`, `created` and `modified`, bolds the buttons of
 * pages that hold data, shows the stored page again and repaints; OnPaint only draws those stored
 * strings. ShowPage toggles the page field, remembers the page in the Preferences and resizes the
 * window to fit.
 */
#include "viewer/windows/info_window.h"

#include <algorithm>
#include <string>

#include "resources/commands.h"
#include "viewer/controls/control_drawing.h"
#include "viewer/controls/list_box.h"
#include "viewer/controls/owner_button.h"
#include "viewer/platform/date_time.h"
#include "viewer/document/document.h"
#include "viewer/settings/preferences_file.h"
#include "viewer/style/style.h"
#include "viewer/platform/window_state.h"
#include "viewer/platform/window_utils.h"
#include "viewer/platform/wide_text.h"

namespace {

constexpr int kPageEdit = 10200;
// Pages are numbered 1 to kInfoPageCount, and page p has button id kFirstPageButton + p - 1; page
// 0 means no page is shown.
constexpr int kFirstPageButton = 10301; // Tags, IPTC, EXIF, XMP, ICC
// Right edge of the rectangle that clips the name and folder values.
constexpr int kNameRight = 347;

int L() {
    return g_interfaceFonts.lineHeight;
}

// The rows and bands take 18 lines plus 25 pixels; below them sit the 27-pixel button strip, or
// the strip and the 212-pixel field. With a line height of 16 that is 340 without a page and 552
// with one, matching the field's bottom at 18 * 16 + 52 + 212.
int ClientHeight(bool pageShown) {
    return 18 * L() + 25 + (pageShown ? 239 : 27);
}

HWND PageEdit(const InfoWindowState& info) {
    return GetDlgItem(info.tool.window, kPageEdit);
}

void FillPage(const InfoWindowState& info, int page) {
    const Document& state = *info.tool.document;
    const std::string text = InfoPageText(state.info, page);
    const std::u16string wide = WidenText(text);
    SetWindowTextW(PageEdit(info), reinterpret_cast<const WCHAR*>(wide.c_str()));
}

// A negative page shows the stored page again; the stored page hides it.
void ShowPage(InfoWindowState& info, int page) {
    int32_t& stored = g_preferences.infoWindowPage;
    if (page < 0)
        page = stored;
    else if (page == stored)
        page = 0;
    // A stored page read from an edited preferences file may lie outside 1 to kInfoPageCount and
    // then counts as no page.
    if (page < 0 || page > kInfoPageCount) page = 0;
    stored = page;
    // Emptied before any page is filled, so a hidden field keeps no old text.
    SetWindowTextW(PageEdit(info), L"");
    if (page > 0) FillPage(info, page);
    for (int i = 1; i <= kInfoPageCount; ++i)
        SetButtonChecked(GetDlgItem(info.tool.window, kFirstPageButton + i - 1), i == page);
    ShowWindow(PageEdit(info), page > 0 ? SW_SHOWNA : SW_HIDE);
    ResizeToolWindow(info.tool, ClientHeight(page > 0));
}

void Band(HDC dc, int top, int bottom, const WCHAR* title) {
    const RECT band = {0, top, kToolWindowWidth, bottom};
    FillRect(dc, &band, g_styleBrushes.Highlight);
    if (!title) return;
    SelectHeaderStyle(dc);
    TextOutW(dc, 10, top + 1, title, lstrlenW(title));
}

// The values start at x 64, or further right where a label of the font
// would reach them ("Modified:").
void MeasureValueColumn(InfoWindowState& info, HDC dc) {
    int widest = 0;
    for (const WCHAR* label : {L"Format:", L"Source:", L"Folder:", L"Created:", L"Modified:",
                               L"Compr.:", L"Gamma:", L"Color:"}) {
        SIZE size = {};
        GetTextExtentPoint32W(dc, label, lstrlenW(label), &size);
        widest = std::max<int>(widest, size.cx);
    }
    // With a widest label of 56 pixels the values start at max(64, 71) = 71.
    info.valueX = std::max(64, 10 + widest + 5);
}

void Row(const InfoWindowState& info, HDC dc, int y, const WCHAR* label, const std::string& value) {
    TextOutW(dc, 10, y, label, lstrlenW(label));
    const std::u16string wide = WidenText(value);
    TextOutW(dc, info.valueX, y, reinterpret_cast<const WCHAR*>(wide.c_str()),
             static_cast<int>(wide.size()));
}

void RowW(const InfoWindowState& info, HDC dc, int y, const WCHAR* label, const WCHAR* value) {
    TextOutW(dc, 10, y, label, lstrlenW(label));
    TextOutW(dc, info.valueX, y, value, lstrlenW(value));
}

void Clipped(const InfoWindowState& info, HDC dc, int y, const WCHAR* text, int length,
             UINT ellipsis) {
    RECT rect = {info.valueX, y, kNameRight, y + L()};
    // A length of -1 makes DrawTextW measure a terminated string; the ellipsis flag picks how
    // overflow is shortened.
    DrawTextW(dc, text, length, &rect, DT_NOPREFIX | DT_SINGLELINE | ellipsis);
}

// Name and folder (or scanner source) of the shown image.
void PaintNameRows(const InfoWindowState& info, HDC dc) {
    const Document& state = *info.tool.document;
    const int nameY = 2 * L() + 4;
    const int folderY = 3 * L() + 4;
    const uint32_t id = state.info.formatId;
    const WCHAR* path = state.displayPath;
    // Only format ids that are positive as signed numbers take the name and folder from
    // displayPath; pasted and acquired images take theirs from the document.
    if (static_cast<int32_t>(id) > 0) {
        const WCHAR* slash = nullptr;
        for (const WCHAR* p = path; *p; ++p)
            if (*p == L'\\') slash = p;
        // A path without a backslash falls through to the two dashes below.
        if (slash) {
            Clipped(info, dc, nameY, slash + 1, -1, DT_END_ELLIPSIS);
            // The folder is the text before the last backslash, without the backslash itself.
            Clipped(info, dc, folderY, path, static_cast<int>(slash - path), DT_PATH_ELLIPSIS);
            return;
        }
    } else if (id == IL_FORMAT_PASTED || id == IL_FORMAT_ACQUIRED) {
        Clipped(info, dc, nameY, state.displayName, -1, DT_END_ELLIPSIS);
        if (id == IL_FORMAT_ACQUIRED) {
            Clipped(info, dc, folderY, state.linkTarget, -1, DT_PATH_ELLIPSIS);
        } else {
            Clipped(info, dc, folderY, L"-", 1, 0);
        }
        return;
    }
    Clipped(info, dc, nameY, L"-", 1, 0);
    Clipped(info, dc, folderY, L"-", 1, 0);
}

void OnPaint(InfoWindowState& info) {
    const Document& state = *info.tool.document;
    PAINTSTRUCT ps;
    const HDC dc = BeginToolWindowPaint(info.tool, ps);
    const int l = L();
    const HGDIOBJ oldFont = SelectObject(dc, g_interfaceFonts.normalFont);
    Band(dc, 0, l + 2, L"File");
    Band(dc, 8 * l + 7, 9 * l + 9, L"Image / File");
    Band(dc, 13 * l + 14, 14 * l + 16, L"Image / Vx");
    Band(dc, 17 * l + 21, 18 * l + 23, L"Metadata");
    // Clears the area behind the page buttons, which lies between the Metadata band and the page
    // field.
    const RECT strip = {0, 18 * l + 23, kToolWindowWidth, 18 * l + 52};
    FillRect(dc, &strip, g_styleBrushes.Window);

    SelectTextStyle(dc);
    // Measured after the text font is selected, so the column fits the font that draws the labels.
    MeasureValueColumn(info, dc);
    const InfoTexts& t = info.texts;
    const bool acquired = state.info.formatId == IL_FORMAT_ACQUIRED;
    Row(info, dc, l + 4, L"Format:", t.format);
    TextOutW(dc, 10, 2 * l + 4, L"Name:", 5);
    const WCHAR* folder = acquired ? L"Source:" : L"Folder:";
    TextOutW(dc, 10, 3 * l + 4, folder, lstrlenW(folder));
    PaintNameRows(info, dc);
    Row(info, dc, 4 * l + 4, L"Size:", t.fileSize);
    // Creation and modification times exist only for images that came from a file.
    RowW(info, dc, 5 * l + 4, L"Created:", t.hasFile ? info.created : L"-");
    RowW(info, dc, 6 * l + 4, L"Modified:", t.hasFile ? info.modified : L"-");
    Row(info, dc, 7 * l + 4, L"Compr.:", t.compression);
    Row(info, dc, 9 * l + 11, L"Size:", t.imageSize);
    Row(info, dc, 10 * l + 11, L"Color:", t.color);
    Row(info, dc, 11 * l + 11, L"Gamma:", t.gamma);
    Row(info, dc, 12 * l + 11, L"Res.:", t.resolution);
    Row(info, dc, 14 * l + 18, L"Size:", t.currentSize);
    Row(info, dc, 15 * l + 18, L"Mode:", t.mode);
    Row(info, dc, 16 * l + 18, L"Res.:", t.currentResolution);
    SelectObject(dc, oldFont);
    EndToolWindowPaint(info.tool, ps);
}

void OnCommand(InfoWindowState& info, WPARAM wParam) {
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    // Counts focus gains and losses of the page field; the header says why the count must stay
    // above 0 while it has focus.
    if (id == kPageEdit && code == EN_SETFOCUS) ++info.editFocusCount;
    if (id == kPageEdit && code == EN_KILLFOCUS) --info.editFocusCount;
    if (id >= kFirstPageButton && id < kFirstPageButton + kInfoPageCount)
        ShowPage(info, id - kFirstPageButton + 1);
}

LRESULT InfoMessage(InfoWindowState& info, HWND window, UINT message, WPARAM wParam,
                    LPARAM lParam) {
    switch (message) {
        case WM_PAINT:
            OnPaint(info);
            return 0;
        case WM_COMMAND:
            OnCommand(info, wParam);
            return 0;
        case WM_CLOSE:
            CloseInfoWindow(info);
            return 0;
        default:
            return ToolWindowMessage(info.tool, window, message, wParam, lParam);
    }
}

void CreateControls(InfoWindowState& info) {
    const HWND window = info.tool.window;
    const int l = L();
    const HWND edit =
        CreateMultiLineEdit(window, kPageEdit, 0, 18 * l + 52, kToolWindowWidth, 212, true);
    ShowWindow(edit, SW_HIDE);
    const WCHAR* names[kInfoPageCount] = {L"Tags", L"IPTC", L"EXIF", L"XMP", L"ICC"};
    for (int i = 0; i < kInfoPageCount; ++i)
        CreatePushButton(window, kFirstPageButton + i, names[i], 10 + 50 * i, 18 * l + 27, 46);
}

void RebuildTexts(InfoWindowState& info) {
    if (!info.tool.window) return;
    const Document& state = *info.tool.document;
    InfoViewFacts facts;
    facts.resolutionUnit = g_preferences.resolutionUnit;
    facts.useAlpha = g_preferences.useAlpha != 0;
    // Negative view resolutions become 0 before the unsigned cast, so they cannot turn into huge
    // values.
    facts.viewPpiX = static_cast<uint32_t>(std::max(0, state.viewResolutionX));
    facts.viewPpiY = static_cast<uint32_t>(std::max(0, state.viewResolutionY));
    info.texts = BuildInfoTexts(state.info, state.image, facts);
    if (info.texts.hasFile) {
        FormatFileTime(state.info.created, info.created, true);
        WCHAR modified[120];
        FormatFileTime(state.info.modified, modified, true);
        // The modified time is cut to at most 99 characters plus the terminator.
        lstrcpynW(info.modified, modified, 100);
    }
    for (int i = 1; i <= kInfoPageCount; ++i)
        SetButtonBold(GetDlgItem(info.tool.window, kFirstPageButton + i - 1),
                      InfoPageHasData(state.info, i));
    // -1 shows the stored page again, refilled from the new info.
    ShowPage(info, -1);
    InvalidateRect(info.tool.window, nullptr, FALSE);
    // Paints at once instead of waiting for the next WM_PAINT.
    UpdateWindow(info.tool.window);
}

} // namespace

void CreateInfoWindow(InfoWindowState& info, Document& document) {
    if (!CreateToolWindow(info.tool, document, L"Info", &g_preferences.infoWindowX,
                          &g_preferences.infoWindowY, ClientHeight(false),
                          WindowProcOf<InfoWindowState, InfoMessage>, &info))
        return;
    info.editFocusCount = 0;
    // The controls must exist before RebuildTexts, which finds the buttons and the field by id.
    CreateControls(info);
    g_preferences.infoWindowShown = 1;
    info.tool.document->toolWindowHost->CheckMenuItem(CMD_INFO_WINDOW, true);
    RebuildTexts(info);
    ShowToolWindow(info.tool);
}

void CloseInfoWindow(InfoWindowState& info) {
    if (!info.tool.window) return;
    DestroyToolWindow(info.tool);
    // The field is gone, so a count left above 0 would keep the main window's accelerators off.
    info.editFocusCount = 0;
    g_preferences.infoWindowShown = 0;
    info.tool.document->toolWindowHost->CheckMenuItem(CMD_INFO_WINDOW, false);
}

void InfoWindowState::InfoChanged() {
    RebuildTexts(*this);
}

void RefreshInfoStyle(InfoWindowState& info) {
    if (!info.tool.window) return;
    RedrawToolWindow(info.tool);
    // The page field holds its own font and does not pick up the new one when the window repaints.
    SendMessageW(PageEdit(info), WM_SETFONT, reinterpret_cast<WPARAM>(g_interfaceFonts.normalFont),
                 TRUE);
}
