/*
 * Keeps a small modeless window with a page spin field for multipage images, and posts
 * CMD_GO_TO_PAGE to the main window when the user changes the page. ShowMultipageDialog creates,
 * updates or closes the window depending on the page count. The updating flag hides the field's
 * own notifications while code sets its value. changePending marks a change the user made, so that
 * the next update keeps the field's page instead of resetting it to 1.
 */
#include "viewer/dialogs/page_navigator.h"

#include "resources/commands.h"
#include "viewer/controls/spin_field.h"
#include "viewer/platform/window_state.h"

namespace {

constexpr int kPageField = 1242;

void OnInitDialog(PageNavigatorState& nav, HWND window) {
    BeginSimpleDialog(nav.dialog, window);
    // Notifications raised while the field is created arrive with updating set and are ignored, so
    // creating it posts no page change.
    nav.updating = true;
    CreateSpinField(window, kPageField, 40, 8, 48, 1, nav.pageCount, nav.page);
    nav.updating = false;
    EndSimpleDialogSetup(nav.dialog);
}

void Paint(const PageNavigatorState& nav, HDC dc) {
    const HGDIOBJ pen = PaintSimpleDialogBackground(nav.dialog, dc, true);
    SetBkMode(dc, TRANSPARENT);
    TextOutW(dc, 10, 10, L"Page", 4);
    WCHAR text[24];
    // A 12-page image reads "of 12".
    const int length = wsprintfW(text, L"of %i", nav.pageCount);
    TextOutW(dc, 94, 10, text, length);
    RestoreSimpleDialogPen(dc, pen);
}

void OnPageChanged(PageNavigatorState& nav) {
    if (nav.updating) return;
    nav.page = GetSpinValue(GetDlgItem(nav.dialog.window, kPageField));
    // The next UpdateMultipageDialog call consumes this flag and leaves the field as the user set
    // it.
    nav.changePending = true;
    // The field counts from 1 and the command's page from 0: field value 3 posts page 2.
    PostMessageW(nav.mainWindow, WM_COMMAND, CMD_GO_TO_PAGE, nav.page - 1);
}

INT_PTR PageNavigatorMessage(PageNavigatorState& nav, HWND window, UINT message, WPARAM wParam,
                             LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            OnInitDialog(nav, window);
            // Shown without activating, it takes no focus either: the keys
            // the user pages with stay with the main window.
            return FALSE;
        case WM_ERASEBKGND:
            Paint(nav, reinterpret_cast<HDC>(wParam));
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wParam) == kPageField) OnPageChanged(nav);
            // OK and Cancel both destroy the window.
            if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) CloseMultipageDialog(nav);
            return TRUE;
        default:
            return FALSE;
    }
}

// Another file, or a page chosen elsewhere: the field starts at 1 again.
void UpdateMultipageDialog(PageNavigatorState& nav, int pageCount) {
    // A pending user change is consumed here, once; the update after it resets the field again.
    if (nav.changePending) {
        nav.changePending = false;
        return;
    }
    nav.updating = true;
    const HWND field = GetDlgItem(nav.dialog.window, kPageField);
    SetSpinValue(field, 1);
    SetSpinMaximum(field, pageCount);
    nav.page = 1;
    nav.pageCount = pageCount;
    // Repaints the "of N" text, which is drawn during WM_ERASEBKGND.
    InvalidateRect(nav.dialog.window, nullptr, TRUE);
    nav.updating = false;
}

} // namespace

void ShowMultipageDialog(PageNavigatorState& nav, HWND mainWindow, int pageCount, int page) {
    // Fewer than two pages need no navigator, so a page count of 0 or 1 closes any open one.
    if (pageCount < 2) {
        CloseMultipageDialog(nav);
        return;
    }
    // An open navigator is updated rather than created again; page is not used on this path.
    if (nav.dialog.window) {
        UpdateMultipageDialog(nav, pageCount);
        return;
    }
    nav.mainWindow = mainWindow;
    nav.pageCount = pageCount;
    // page is zero-based here, so page 0 starts the field at 1.
    nav.page = page + 1;
    nav.changePending = nav.updating = false;
    SetupSimpleDialog(nav.dialog, L"Multipage Image", 134, 36, 0, false, mainWindow);
    ShowSimpleDialogModeless(nav.dialog, mainWindow,
                             DialogProcOf<PageNavigatorState, PageNavigatorMessage>, &nav);
}

void CloseMultipageDialog(PageNavigatorState& nav) {
    if (!nav.dialog.window) return;
    const HWND window = nav.dialog.window;
    // The field is cleared before DestroyWindow, so a call that arrives during destruction finds
    // no window and returns.
    nav.dialog.window = nullptr;
    DestroyWindow(window);
}
