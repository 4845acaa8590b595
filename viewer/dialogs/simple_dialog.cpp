/*
 * Sets up, runs, places and paints the viewer's small dialogs, whose controls are all made in
 * code. SetupSimpleDialog fills a SimpleDialog, and a Show function then picks the template and
 * passes the caller's state to the procedure. During WM_INITDIALOG the procedure calls
 * BeginSimpleDialog, then builds its own controls, then calls EndSimpleDialogSetup.
 * PaintSimpleDialogBackground and RestoreSimpleDialogPen must be called as a pair, because the
 * first creates a pen that only the second deletes.
 */
#include "viewer/dialogs/simple_dialog.h"

#include "viewer/controls/control_drawing.h"
#include "viewer/controls/owner_button.h"
#include "viewer/style/style.h"
#include "viewer/platform/window_utils.h"

void SetupSimpleDialog(SimpleDialog& dialog, const WCHAR* caption, int width, int height,
                       int8_t buttons, bool activate, HWND mainWindow) {
    dialog.caption = caption;
    dialog.width = width;
    dialog.height = height;
    dialog.buttons = buttons;
    // Setup always clears modal and centred, so a caller that wants centring must set it after
    // this call.
    dialog.modal = false;
    dialog.showCommand = activate ? SW_SHOW : SW_SHOWNA;
    dialog.mainWindow = mainWindow;
    dialog.centred = false;
}

RECT SimpleDialogContentRect(const SimpleDialog& dialog) {
    // Example: height 200 with buttons gives content rows 0 to 168 and a bar from 168 to 200.
    return {0, 0, dialog.width,
            dialog.buttons != 0 ? dialog.height - kButtonBarHeight : dialog.height};
}

RECT SimpleDialogButtonBarRect(const SimpleDialog& dialog) {
    return {0, dialog.height - kButtonBarHeight, dialog.width, dialog.height};
}

INT_PTR ShowSimpleDialogModal(SimpleDialog& dialog, HWND owner, DLGPROC procedure, void* state) {
    dialog.owner = owner;
    dialog.modal = true;
    // Any positive button count uses "VxDLG"; both 0 and -1 use "VxASK".
    return DialogBoxParamW(GetModuleHandleW(nullptr), dialog.buttons > 0 ? L"VxDLG" : L"VxASK",
                           owner, procedure, reinterpret_cast<LPARAM>(state));
}

HWND ShowSimpleDialogModeless(SimpleDialog& dialog, HWND owner, DLGPROC procedure, void* state) {
    dialog.owner = owner;
    dialog.modal = false;
    // Modeless dialogs always use "VxDLG", whatever the button count.
    dialog.window = CreateDialogParamW(GetModuleHandleW(nullptr), L"VxDLG", owner, procedure,
                                       reinterpret_cast<LPARAM>(state));
    return dialog.window;
}

void CloseSimpleDialog(const SimpleDialog& dialog, INT_PTR result) {
    // Relies on modal having been set by the Show function that opened the dialog.
    if (dialog.modal)
        EndDialog(dialog.window, result);
    else
        DestroyWindow(dialog.window);
}

namespace {

void Place(const SimpleDialog& dialog) {
    if (dialog.centred) {
        RECT owner = {};
        GetWindowRect(dialog.owner ? dialog.owner : dialog.mainWindow, &owner);
        // The outer size adds the tool-window frame to the client size, so the centred box is
        // measured as a whole window.
        const ScreenRect placed =
            CentreOn({owner.left, owner.top, owner.right, owner.bottom},
                     dialog.width + ToolWindowFrameWidth(),
                     dialog.height + ToolWindowFrameHeight(), WorkArea());
        SetWindowPos(dialog.window, nullptr, placed.left, placed.top, placed.Width(),
                     placed.Height(), SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
        return;
    }
    if (!dialog.owner || dialog.owner == dialog.mainWindow) {
        PlaceAtMainWindow(dialog.window, dialog.mainWindow, dialog.width, dialog.height);
        return;
    }
    RECT owner = {};
    GetWindowRect(dialog.owner, &owner);
    const int outerWidth = dialog.width + ToolWindowFrameWidth();
    const int outerHeight = dialog.height + ToolWindowFrameHeight();
    // Offsets the dialog from the owner's top-left corner by its frame and small caption, then
    // keeps it on screen.
    const int x = FitToScreenX(owner.left + GetSystemMetrics(SM_CXDLGFRAME), outerWidth);
    const int y =
        FitToScreenY(owner.top + GetSystemMetrics(SM_CYSMCAPTION) + GetSystemMetrics(SM_CYDLGFRAME),
                     outerHeight);
    SetWindowPos(dialog.window, nullptr, x, y, outerWidth, outerHeight,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
}

} // namespace

void BeginSimpleDialog(SimpleDialog& dialog, HWND window) {
    dialog.window = window;
    // This is global style state, so the change reaches every user of g_styleColors.
    g_styleColors.ShowFocusCues = 0;
    // Clearing the class brush leaves the erase to the dialog's WM_ERASEBKGND painting; this
    // changes the class, not only this window.
    SetClassLongPtrW(window, GCLP_HBRBACKGROUND, 0);
    SetClassLongPtrW(window, GCLP_HCURSOR,
                     reinterpret_cast<LONG_PTR>(LoadCursorA(nullptr, IDC_ARROW)));
    SetWindowTextW(window, dialog.caption);
    Place(dialog);
    if (dialog.buttons > 0)
        CreatePushButton(window, IDOK, L"OK", dialog.width - 74, dialog.height - 26, 64);
}

void EndSimpleDialogSetup(const SimpleDialog& dialog) {
    if (dialog.buttons > 1)
        CreatePushButton(dialog.window, IDCANCEL, L"Cancel", dialog.width - 144, dialog.height - 26,
                         64);
    ShowWindow(dialog.window, dialog.showCommand);
}

HGDIOBJ PaintSimpleDialogBackground(const SimpleDialog& dialog, HDC context, bool erase) {
    SelectSmallTextStyle(context);
    const HGDIOBJ previousPen = SelectObject(context, CreatePen(PS_SOLID, 1, g_styleColors.Text));
    if (erase) {
        const RECT content = SimpleDialogContentRect(dialog);
        FillRect(context, &content, g_styleBrushes.Face);
        if (dialog.buttons != 0) {
            // Drawn over the last row of the content, just above the bar.
            const RECT line = {0, content.bottom - 1, dialog.width, content.bottom};
            FillRect(context, &line, g_styleBrushes.Highlight);
            const RECT bar = SimpleDialogButtonBarRect(dialog);
            FillRect(context, &bar, g_styleBrushes.Window);
        }
    }
    return previousPen;
}

void RestoreSimpleDialogPen(HDC context, HGDIOBJ previousPen) {
    // SelectObject hands back the Text pen made during painting, and that pen is deleted here.
    DeleteObject(SelectObject(context, previousPen));
}
