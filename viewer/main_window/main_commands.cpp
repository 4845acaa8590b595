// The commands of the main menu, the accelerators and the other windows, in
// one table with the guard each passes, so that the guard sits in one place.
#include "viewer/main_window/main_commands.h"

#include "imglib/memory_budget.h"

#include "viewer/windows/about_box.h"
#include "viewer/main_window/acquired_image.h"
#include "viewer/main_window/alpha_commands.h"
#include "viewer/main_window/busy_guard.h"
#include "viewer/main_window/clipboard_paste.h"
#include "resources/commands.h"
#include "viewer/dialogs/font_dialog.h"
#include "viewer/dialogs/color_chooser.h"
#include "viewer/dialogs/exr_import_dialog.h"
#include "viewer/dialogs/page_navigator.h"
#include "viewer/dialogs/pcd_import_dialog.h"
#include "viewer/dialogs/raw_import_dialog.h"
#include "viewer/dialogs/resolution_dialog.h"
#include "viewer/platform/display_bitmap.h"
#include "viewer/windows/folder_browser.h"
#include "viewer/main_window/full_screen_frame.h"
#include "viewer/main_window/full_screen_switch.h"
#include "viewer/windows/histogram_window.h"
#include "viewer/main_window/image_commands.h"
#include "viewer/main_window/history_commands.h"
#include "viewer/windows/info_window.h"
#include "viewer/dialogs/library_messages.h"
#include "viewer/windows/list_window.h"
#include "viewer/main_window/main_menu.h"
#include "viewer/main_window/option_setters.h"
#include "viewer/dialogs/open_dialog.h"
#include "viewer/main_window/open_image.h"
#include "viewer/main_window/shown_image_view.h"
#include "viewer/settings/preferences_file.h"
#include "viewer/main_window/print_image.h"
#include "viewer/main_window/save_thread.h"
#include "viewer/platform/shell_services.h"
#include "viewer/style/style.h"
#include "viewer/main_window/view.h"
#include "viewer/windows/tool_window.h"
#include "viewer/main_window/tooltips.h"
#include "viewer/platform/wide_text.h"
#include "viewer/platform/window_utils.h"
#include "viewer/tool_dialogs/alpha_dialog.h"
#include "viewer/tool_dialogs/tool_dialog.h"
#include "viewer/tool_dialogs/tool_dialog_commands.h"

namespace {

// What a command does to the current image, and so which guard it passes.
enum class Guard {
    None,
    // Passes every time: the command leaves the image as it is, or its handler passes the guard
    // itself (Undo, Redo, paging, List clicks, changes to the selected files).
    OpenUser,     // replaces the image; the user is told why when refused
    OpenProgram,  // replaces the image; refused silently (paging, slideshow)
    ApplyUser,    // changes the image; the user is told why when refused
    ApplyProgram, // changes the image or its file; refused silently
};

// One row of the dispatch table. Every id from first to last goes to one handler, which tells the
// ids apart by the id it gets. FindCommand takes the earliest row whose range holds the id, so an
// id listed in two rows reaches only the earlier one.
struct Command {
    // Lowest id of the row, inclusive.
    UINT first;
    // Highest id of the row, inclusive. It equals first for a row with a single command.
    UINT last;
    // Gets the dispatched id and the message's lParam. The lParam carries the page for GoToPage,
    // the list index for GoToImage, the transfer result for TwainTransferEnded and the step for
    // FullScreenStep.
    void (*handler)(MainWindowState& state, UINT id, LPARAM lParam);
    // Checked before the guard, so a command skipped for lack of an image asks the user nothing.
    bool needsImage; // does nothing without a current image
    Guard guard;
};

// Maps each guard to BeginImageChange's change kind and asker. True lets DispatchCommand run the
// handler; false drops the command.
bool PassGuard(MainWindowState& state, Guard guard) {
    switch (guard) {
        case Guard::None:
            return true;
        case Guard::OpenUser:
            return BeginImageChange(state, ImageChange::Open, ChangeAsker::User);
        case Guard::OpenProgram:
            return BeginImageChange(state, ImageChange::Open, ChangeAsker::Program);
        case Guard::ApplyUser:
            return BeginImageChange(state, ImageChange::Apply, ChangeAsker::User);
        case Guard::ApplyProgram:
            return BeginImageChange(state, ImageChange::Apply, ChangeAsker::Program);
    }
    // No listed enumerator gets here. A value outside the enum is refused.
    return false;
}

// File

void OpenImage(MainWindowState& state, UINT, LPARAM) {
    // The open dialog starts from the shown file's path. With no file shown (an empty current
    // path), it starts from the last image path kept in the preferences.
    WCHAR path[kPathUnits];
    if (state.currentPath[0])
        lstrcpynW(path, state.currentPath, kPathUnits);
    else
        CopyToWide(g_preferences.lastImagePath, path);
    // The chosen path comes back in the same buffer. When this returns false nothing is opened and
    // the folder is not scanned.
    if (!ChooseImageToOpen(state, state.window, path, g_preferences.openFilterIndex)) return;
    // Repaints any invalid part of the window now, before the load runs.
    UpdateWindow(state.window);
    // The folder position follows the file tried, whether it loaded or not.
    OpenImageFile(state, path, 0);
    ScanFolder(state.folderBrowser, path, false);
}

// Passes the current image to the background save. Its end reaches the table as CMD_SAVE_FINISHED,
// which runs SaveFinished with no image or guard needed.
void SaveImage(MainWindowState& state, UINT, LPARAM) {
    SaveImageInBackground(state, &state.image);
}

void SaveAlpha(MainWindowState& state, UINT, LPARAM) {
    SaveAlphaChannel(state);
}

void SaveFinished(MainWindowState& state, UINT, LPARAM) {
    OnSaveFinished(state);
}

void Exit(MainWindowState& state, UINT, LPARAM) {
    // Posting WM_CLOSE sends Exit through the window's own close handling rather than ending the
    // program here.
    PostMessageW(state.window, WM_CLOSE, 0, 0);
}

void Print(MainWindowState& state, UINT, LPARAM) {
    PrintImage(state);
}

void CopyToClipboard(MainWindowState& state, UINT, LPARAM) {
    // With the Histogram window in front, its probe's values are copied.
    if (CopyPixelValueText(state.histogramWindow)) return;
    if (state.display.IsEmpty()) return;
    // The clipboard's copy is as large as the bitmap; refused, the clipboard
    // keeps what it held.
    const uint64_t bytes = uint64_t(state.display.stride) * state.display.Height();
    if (ILCheckImageBudget(state.handle, bytes) != IL_OK) {
        ReportOperationFailure(state);
        return;
    }
    // When another window holds the clipboard open, the copy is dropped without a message.
    if (!OpenClipboard(state.window)) return;
    // From here on the earlier clipboard contents are gone, so a failure below leaves the
    // clipboard empty.
    EmptyClipboard();
    const HGLOBAL dib = static_cast<HGLOBAL>(state.display.ToClipboard());
    // After SetClipboardData succeeds the clipboard owns the memory. After a failure it stays with
    // this code and is freed here.
    if (!dib || !SetClipboardData(CF_DIB, dib)) {
        if (dib) GlobalFree(dib);
        CloseClipboard();
        ShowError(state, L"Copy to clipboard failed");
        return;
    }
    CloseClipboard();
}

void Paste(MainWindowState& state, UINT, LPARAM) {
    // Without a DIB on the clipboard, or when the clipboard cannot be opened, Paste does nothing
    // and shows no message.
    if (!IsClipboardFormatAvailable(CF_DIB) || !OpenClipboard(state.window)) return;
    // The handle from GetClipboardData stays valid only while the clipboard is open, so PasteImage
    // must be done with it before CloseClipboard.
    const bool pasted = PasteImage(state, GetClipboardData(CF_DIB));
    CloseClipboard();
    // A bitmap beyond the memory budget is told with its size.
    if (!pasted && !ShowLibraryMessages(state, nullptr))
        ShowError(state, L"Paste from clipboard failed");
    // Cleared after success too, so the next operation starts with no stale messages.
    ClearLibraryMessages();
}

void ChooseTwainSource(MainWindowState& state, UINT id, LPARAM) {
    // The source index is the offset from the first source id: CMD_TWAIN_SOURCE_FIRST gives 0, and
    // FIRST + 2 gives 2.
    AcquireFromSource(state, static_cast<int>(id - CMD_TWAIN_SOURCE_FIRST));
}

void TwainTransferEnded(MainWindowState& state, UINT, LPARAM code) {
    // The transfer's result code arrives in lParam.
    OnTwainResult(state, static_cast<int>(code));
}

void EmptyTheClipboard(MainWindowState& state, UINT, LPARAM) {
    if (OpenClipboard(state.window)) {
        EmptyClipboard();
        CloseClipboard();
    }
}

// The page comes from another window's message: only pages the file has.
// The navigator waits for its change to come back before it takes another
// file's page count: a page it cannot open, or the one shown, answers too.
void GoToPage(MainWindowState& state, UINT, LPARAM page) {
    // LPARAM is signed, so a negative page is refused. For example, with 3 pages and page 1 shown,
    // requests 1, 5 and -1 open nothing, and 0 or 2 try to open that page of the current file.
    if (page >= 0 && page < state.info.pages && page != state.info.page &&
        OpenImageFile(state, state.currentPath, static_cast<int>(page)))
        return;
    // Reached when the request was out of range, equal to the shown page, or failed to open. The
    // open navigator is given the current count and page as its answer.
    if (state.pageNavigator.dialog.window)
        ShowMultipageDialog(state.pageNavigator, state.window, state.info.pages, state.info.page);
}

// Folder list

// A folder command whose handler needs neither its id nor its parameter.
template <void (*Handler)(FolderBrowser&)>
void BrowserOnly(MainWindowState& state, UINT, LPARAM) {
    // Lets a FolderBrowser function sit in the table without a wrapper of its own.
    Handler(state.folderBrowser);
}

// 40026-40028 from the List window; the shown file may go with the
// selection, so they ask about edits themselves.
void ChangeSelectedFiles(MainWindowState& state, UINT id, LPARAM) {
    // Only CMD_MOVE_SELECTED moves. Any other id in the row's range apart from the delete copies.
    if (id == CMD_DELETE_SELECTED)
        DeleteSelectedFiles(state.folderBrowser);
    else
        CopyOrMoveSelectedFiles(state.folderBrowser, id == CMD_MOVE_SELECTED);
}

// Paging and a click on a List row pass the open guard themselves, once an
// entry will open: a click below the last row asks nothing.
void GoToImage(MainWindowState& state, UINT, LPARAM index) {
    // The index from lParam is narrowed to 32 bits for the List window's row.
    GoToListIndex(state.folderBrowser, static_cast<int32_t>(index));
}

void PageThroughFolder(MainWindowState& state, UINT id, LPARAM) {
    // Indexed by the id's offset from CMD_NEXT_IMAGE. The four ids of the row must therefore run
    // in the order Next, Previous, First, Last; CMD_NEXT_IMAGE + 2, for example, goes to the first
    // entry.
    const PageStep steps[] = {PageStep::Next, PageStep::Previous, PageStep::First, PageStep::Last};
    // The transition is marked backward before the move starts, so it plays in that direction.
    if (id == CMD_PREVIOUS_IMAGE || id == CMD_FIRST_IMAGE)
        MarkBackwardTransition(state.fullScreenFrame);
    GoToListEntry(state.folderBrowser, steps[id - CMD_NEXT_IMAGE]);
}

// Each tick of the slideshow's timer shows the next image of the folder.
void ToggleSlideshow(MainWindowState& state, UINT, LPARAM) {
    // While the slideshow runs, MainDocumentHost::ShowsMessages answers false.
    state.slideshow = !state.slideshow;
    if (state.slideshow)
        SetTimer(state.window, kSlideshowTimer, 5000, nullptr);
    else
        KillTimer(state.window, kSlideshowTimer);
    // The menu check follows the new state, whichever way it flipped.
    CheckMainMenuItem(state, CMD_SLIDESHOW, state.slideshow);
}

// Edit

// Undo and redo pass the guard themselves, once they know there is
// something to replay.
void Undo(MainWindowState& state, UINT, LPARAM) {
    // The row has needsImage set and Guard::None, so Undo runs only with an image and does its own
    // asking.
    UndoAction(state);
}

void Redo(MainWindowState& state, UINT, LPARAM) {
    RedoAction(state);
}

// Image

// After an option that changes how the image is drawn.
void RenderAgainIfAlpha(MainWindowState& state) {
    // Only an image with alpha looks different after these options, so only it is rendered again.
    // With no image, or one without alpha, just the full-screen view is redrawn.
    if (state.image.data && ILHasAlpha(state.image.type))
        RefreshImageView(state, false);
    else
        ShowFullScreenImage(state, false); // the frame's background
}

void ToggleUseAlpha(MainWindowState& state, UINT, LPARAM) {
    // The message reads the preference after the setter has flipped it, so it reports the new
    // state.
    SetUseAlpha(state, !g_preferences.useAlpha);
    ShowOptionToggled(state, "Use alpha", g_preferences.useAlpha);
    RenderAgainIfAlpha(state);
}

void ToggleUseBackground(MainWindowState& state, UINT, LPARAM) {
    SetUseBackground(state, !g_preferences.useBackground);
    // The brush is rebuilt before rendering, so the new render uses the changed background.
    UpdateBackgroundBrush(state);
    RenderAgainIfAlpha(state);
    // FALSE skips erasing, so the window is repainted without first being cleared to the class
    // background.
    InvalidateRect(state.window, nullptr, FALSE);
    ShowOptionToggled(state, "Use background", g_preferences.useBackground);
}

void ToggleMultipageDialog(MainWindowState& state, UINT, LPARAM) {
    // The preference is set first. The navigator is then opened or closed to match its new value.
    SetMultipageDialog(state, !g_preferences.multipageDialog);
    if (g_preferences.multipageDialog)
        ShowMultipageDialog(state.pageNavigator, state.window, state.info.pages, state.info.page);
    else
        CloseMultipageDialog(state.pageNavigator);
    ShowOptionToggled(state, "Multipage dialog", g_preferences.multipageDialog);
}

void ChooseImportOptions(MainWindowState& state, UINT id, LPARAM) {
    // The row covers CMD_IMPORT_EXR to CMD_IMPORT_PCD. Any id besides EXR and RAW opens the Photo
    // CD dialog.
    switch (id) {
        case CMD_IMPORT_EXR:
            ShowOpenExrImportDialog(state);
            break;
        case CMD_IMPORT_RAW:
            ShowRawImportDialog(state);
            break;
        default:
            ShowPhotoCdImportDialog(state);
            break;
    }
}

void ChooseBackgroundColor(MainWindowState& state, UINT, LPARAM) {
    // When the chooser returns false, the brush and the view are left as they were.
    if (!ShowColorChooser(state, state.window, L"Vx Background Color", IL_RGB8,
                          g_preferences.backgroundColor, nullptr))
        return;
    UpdateBackgroundBrush(state);
    RenderAgainIfAlpha(state);
    InvalidateRect(state.window, nullptr, FALSE);
}

// Options

struct Toggle {
    UINT id;
    // Points to the byte in Preferences that this toggle flips.
    uint8_t Preferences::*field;
    // The name shown by ShowOptionToggled. Rows with a null name flip silently.
    const char* name;
};
// ToggleOption walks every row and flips each match, so an id listed twice would flip back to
// where it started.
constexpr Toggle kToggles[] = {
    {CMD_WARNING_MESSAGES, &Preferences::warningMessages, "Warning messages"},
    {CMD_ASK_IF_CHANGED, &Preferences::askIfChanged, "Ask if image has changed"},
    {CMD_DIALOG_TIPS, &Preferences::dialogTips, "Show dialog tips"},
    {CMD_AUTO_FOCUS, &Preferences::autoFocus, "Auto focus"},
    {CMD_UPSAMPLE_SMALLER, &Preferences::upsampleSmallImages, nullptr},
    {CMD_HIGH_QUALITY_RESIZING, &Preferences::highQualityResizing, nullptr},
};

// Serves three table ranges. An id in them that is missing from kToggles flips nothing but still
// gets the follow-ups below when it is one of the two resizing ids.
void ToggleOption(MainWindowState& state, UINT id, LPARAM) {
    for (const Toggle& toggle : kToggles) {
        if (toggle.id != id) continue;
        uint8_t& value = g_preferences.*toggle.field;
        // Any nonzero value counts as on and becomes 0, so the field ends as 0 or 1.
        value = value ? 0 : 1;
        CheckMainMenuItem(state, id, value);
        if (toggle.name) ShowOptionToggled(state, toggle.name, value);
    }
    // The full-screen image is drawn again at the new upsampling setting. In full screen the view
    // is also laid out again at the current zoom.
    if (id == CMD_UPSAMPLE_SMALLER) {
        ShowFullScreenImage(state, false);
        if (state.fullScreen) {
            LayoutView(state, state.view.zoomLevel, false);
            InvalidateRect(state.window, nullptr, FALSE);
        }
    }
    // In full screen, the frame is entered or left to match the new value. Outside full screen
    // only the preference and the menu change.
    if (id == CMD_HIGH_QUALITY_RESIZING && state.fullScreen) {
        if (g_preferences.highQualityResizing)
            EnterFullScreenFrame(state);
        else
            LeaveFullScreenFrame(state);
        InvalidateRect(state.window, nullptr, FALSE);
    }
}

void ChooseMonochromeDither(MainWindowState& state, UINT id, LPARAM) {
    // Ask keeps the low four bits of the current setting and adds the ask flag. The other ids pass
    // their offset from CMD_MONO_DITHER_OFF, for example OFF + 2 gives 2.
    if (id == CMD_MONO_DITHER_ASK)
        SetMonochromeDither(state, (g_preferences.monochromeDither & 0xF) | kMonochromeDitherAsk);
    else
        SetMonochromeDither(state, static_cast<int>(id - CMD_MONO_DITHER_OFF));
}

void ChooseDither(MainWindowState& state, UINT id, LPARAM) {
    // The toggle turns 1 into 0 and any other value into 1; for example, 2 becomes 1. The other
    // ids pass their offset from CMD_DITHER_OFF.
    if (id == CMD_DITHER_TOGGLE)
        SetDither(state, g_preferences.dither == 1 ? 0 : 1);
    else
        SetDither(state, static_cast<int>(id - CMD_DITHER_OFF));
}

void ChooseResolutionUnit(MainWindowState& state, UINT id, LPARAM) {
    // Inch gives 1; any other id in the row (cm) gives 0.
    SetResolutionUnit(state, id == CMD_UNIT_INCH ? 1 : 0);
}

void ChooseWheelMode(MainWindowState& state, UINT id, LPARAM) {
    // Zoom gives 1; any other id in the row (browse) gives 0.
    SetWheelMode(state, id == CMD_WHEEL_ZOOM ? 1 : 0);
}

void ChooseInterfaceStyle(MainWindowState& state, UINT id, LPARAM) {
    const int style = id == CMD_STYLE_DARK ? 1 : 0;
    // Stored without a setter. Both menu items are then set, so exactly one of them is checked.
    g_preferences.interfaceStyle = static_cast<uint8_t>(style);
    CheckMainMenuItem(state, CMD_STYLE_LIGHT, style == 0);
    CheckMainMenuItem(state, CMD_STYLE_DARK, style == 1);
    // The style is set before the windows redraw, so each one paints in the new style. The tool
    // dialog is redrawn only when it exists.
    SetInterfaceStyle(style);
    RefreshAboutBox(state.aboutBox);
    RefreshInfoStyle(state.infoWindow);
    RedrawFontDialog();
    RedrawColorChoosers();
    RedrawToolWindow(state.histogramWindow.tool);
    RedrawToolWindow(state.actionsWindow.tool);
    ApplyStyleToListWindow(state.listWindow);
    if (state.toolDialogWindow) InvalidateWindowTree(state.toolDialogWindow);
    InvalidateWindowTree(state.pageNavigator.dialog.window);
}

void ToggleSmoothResizing(MainWindowState& state, UINT, LPARAM) {
    // Any value other than HALFTONE, not only COLORONCOLOR, becomes HALFTONE.
    g_preferences.stretchMode = g_preferences.stretchMode == HALFTONE ? COLORONCOLOR : HALFTONE;
    ApplyStretchMode(state);
    InvalidateRect(state.window, nullptr, FALSE);
}

void ChooseWindowMode(MainWindowState& state, UINT id, LPARAM) {
    // The offset from CMD_FIT_NOTHING is the mode, across the row up to CMD_FIT_WINDOW_TO_IMAGE.
    const int mode = static_cast<int>(id - CMD_FIT_NOTHING);
    SetWindowMode(state, mode);
    // In full screen only the preference changes here.
    if (state.fullScreen) return;
    // Mode 1 hides both scroll bars and records them as hidden before the layout. The repaint
    // erases with TRUE, so the area the bars covered is cleared.
    if (mode == 1) {
        ShowScrollBar(state.window, SB_BOTH, FALSE);
        state.view.hBarShown = false;
        state.view.vBarShown = false;
        LayoutView(state, state.view.zoomLevel, false);
        InvalidateRect(state.window, nullptr, TRUE);
    } else {
        LayoutView(state, state.view.zoomLevel, mode == 2);
    }
}

void ChooseTransitionEffect(MainWindowState& state, UINT id, LPARAM) {
    SetTransitionEffect(state, static_cast<int>(id - CMD_FX_OFF));
}

// Not while a tool dialog's operation works on the image.
void ToggleFullScreen(MainWindowState& state, UINT, LPARAM) {
    // While a tool dialog's operation runs, the command is dropped without a message.
    if (IsToolDialogWorking()) return;
    SetFullScreen(state, !state.fullScreen);
}

void FullScreenStep(MainWindowState& state, UINT, LPARAM step) {
    // The step arrives in lParam.
    RunFullScreenStep(state, static_cast<int>(step));
}

// Image

void ChooseResolution(MainWindowState& state, UINT, LPARAM) {
    ShowResolutionDialog(state);
}

// Help

// The error box of a help page that is not shown: the path and why.
void ShowHelpFailure(MainWindowState& state, const WCHAR* path, const WCHAR* why) {
    // 80 extra units hold the fixed first line and the reason. The text reads, for example,
    // "Cannot find the help file", the path, then "No program is set to open HTML files."
    WCHAR text[kPathUnits + 80];
    // A path with no attributes means the file is missing. Otherwise it exists but could not be
    // opened.
    const bool missing = GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES;
    lstrcpyW(text, missing ? L"Cannot find the help file\n" : L"Cannot open the help file\n");
    lstrcatW(text, path);
    if (why) lstrcatW(text, why);
    ShowError(state, text);
}

void OpenHelp(MainWindowState& state, UINT, LPARAM) {
    WCHAR path[kPathUnits];
    // As with ShellExecute, results above 32 mean success. A later failure of the started program
    // arrives as kMsgHelpProgramFailed.
    const INT_PTR answer = ShowHelp(state.window, path, kMsgHelpProgramFailed);
    if (answer > 32) return;
    ShowHelpFailure(
        state, path,
        answer == SE_ERR_NOASSOC ? L"\nNo program is set to open HTML files." : nullptr);
}

void ToggleInfoWindow(MainWindowState& state, UINT, LPARAM) {
    // Whether the window handle exists decides between closing and creating.
    if (state.infoWindow.tool.window)
        CloseInfoWindow(state.infoWindow);
    else
        CreateInfoWindow(state.infoWindow, state);
}

void ToggleListWindow(MainWindowState& state, UINT, LPARAM) {
    // Passes true, to show the window, when there is no List window, and false otherwise.
    ShowListWindow(state.listWindow, state, state.listWindow.window == nullptr);
}

void ToggleHistogramWindow(MainWindowState& state, UINT, LPARAM) {
    if (state.histogramWindow.tool.window)
        CloseHistogramWindow(state.histogramWindow);
    else
        CreateHistogramWindow(state.histogramWindow, state);
}

void ToggleActionsWindow(MainWindowState& state, UINT, LPARAM) {
    if (state.actionsWindow.tool.window)
        CloseActionsWindow(state.actionsWindow);
    else
        CreateActionsWindow(state.actionsWindow, state, state.actionsHost);
}

void ToggleAboutBox(MainWindowState& state, UINT, LPARAM) {
    // Calls ShowAboutBox every time, with no close branch.
    ShowAboutBox(state.aboutBox, state.window, state.instance);
}

// Image

void ChangeMode(MainWindowState& state, UINT id, LPARAM) {
    // The wait cursor shows during the conversion. The id goes on unchanged, across the whole row
    // from CMD_MODE_MONOCHROME to CMD_MODE_RGB_FLOAT.
    SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    ChangeImageMode(state, id, 0, 0, true);
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
}

void Mirror(MainWindowState& state, UINT id, LPARAM) {
    // Left-right gives true; the other id in the row mirrors up-down.
    MirrorImage(state, id == CMD_MIRROR_LEFT_RIGHT);
}

void Rotate(MainWindowState& state, UINT id, LPARAM) {
    // The angle is 90 times one more than the id's offset: CMD_ROTATE_90 gives 90, the next id
    // 180, and CMD_ROTATE_270 gives 270. The ids must therefore be consecutive.
    RotateImage(state, 90 * static_cast<int32_t>(id - CMD_ROTATE_90 + 1));
}

void Invert(MainWindowState& state, UINT, LPARAM) {
    InvertImage(state);
}

void SwapRedBlue(MainWindowState& state, UINT, LPARAM) {
    SwapRedAndBlue(state);
}

// Alpha channel

void AddAlpha(MainWindowState& state, UINT, LPARAM) {
    // Opens through the tool dialog host like the other tool dialogs.
    ShowAlphaChannelDialog(state.toolDialogHost);
}

void ChangeAlpha(MainWindowState& state, UINT id, LPARAM) {
    // Reached by two table rows. Load runs for CMD_ALPHA_LOAD and for any id of the first range
    // other than remove and invert.
    switch (id) {
        case CMD_ALPHA_REMOVE:
            RemoveAlphaChannel(state);
            break;
        case CMD_ALPHA_INVERT:
            InvertAlphaChannel(state);
            break;
        default:
            LoadAlphaChannel(state);
            break;
    }
}

// The tool dialogs (palette ... Write Text), each by its command.
void OpenToolDialogCommand(MainWindowState& state, UINT id, LPARAM) {
    // No stored action is passed, so the dialog opens without one, unlike
    // MainActionsHost::OpenDialogForAction.
    ShowToolDialogByCommand(state.toolDialogHost, id, nullptr);
}

// View

void ContextMenuFromKeyboard(MainWindowState& state, UINT id, LPARAM) {
    // Indexed by the offset from CMD_CONTEXT_MENU: no key, then Shift, then Ctrl
    // (CMD_CONTEXT_MENU_CONTROL).
    const WPARAM keys[] = {0, MK_SHIFT, MK_CONTROL};
    ShowContextMenu(state, nullptr, keys[id - CMD_CONTEXT_MENU], true);
}

void Zoom(MainWindowState& state, UINT id, LPARAM) {
    // The ratio ids must be numbered above the whole plain block. In each block the offset picks
    // the step: 1:1 gives 0, the next id +1 and the third -1. So CMD_ZOOM_OUT_RATIO gives -1 with
    // ratio set.
    const bool ratio = id >= CMD_ZOOM_1_1_RATIO;
    const int step[] = {0, 1, -1};
    ZoomView(state, step[(id - (ratio ? CMD_ZOOM_1_1_RATIO : CMD_ZOOM_1_1))], ratio);
}

void ScrollByKey(MainWindowState& state, UINT id, LPARAM) {
    ViewGeometry& view = state.view;
    switch (id) {
        case CMD_SCROLL_UP:
        case CMD_SCROLL_DOWN:
            // One unit per key, and only along an axis whose scroll bar is shown.
            if (view.vBarShown)
                ScrollViewVertically(state, view.scrollY + (id == CMD_SCROLL_UP ? -1 : 1));
            break;
        default:
            if (view.hBarShown)
                ScrollViewHorizontally(state, view.scrollX + (id == CMD_SCROLL_LEFT ? -1 : 1));
            break;
    }
}

void FitWindowToDisplay(MainWindowState& state, UINT, LPARAM) {
    // Sizes the window so its client area matches the display size kept in the view.
    FitWindowToClientSize(state, state.view.displayWidth, state.view.displayHeight);
}

// Order matters only where ranges overlap. DispatchCommand returns false for ids in no row, and
// IsCommandBuilt answers false for them.
constexpr Command kCommands[] = {
    {CMD_OPEN_IMAGE, CMD_OPEN_IMAGE, OpenImage, false, Guard::OpenUser},
    {CMD_SAVE_IMAGE, CMD_SAVE_IMAGE, SaveImage, true, Guard::ApplyProgram},
    {CMD_SAVE_FINISHED, CMD_SAVE_FINISHED, SaveFinished, false, Guard::None},
    {CMD_ALPHA_SAVE, CMD_ALPHA_SAVE, SaveAlpha, true, Guard::ApplyUser},
    {CMD_EXIT, CMD_EXIT, Exit, false, Guard::None},
    {CMD_PRINT, CMD_PRINT, Print, true, Guard::ApplyProgram},
    {CMD_COPY, CMD_COPY, CopyToClipboard, true, Guard::None},
    {CMD_PASTE, CMD_PASTE, Paste, false, Guard::OpenUser},
    {CMD_EMPTY_CLIPBOARD, CMD_EMPTY_CLIPBOARD, EmptyTheClipboard, false, Guard::None},
    // The transfer itself passes the acquire guard, once the image is ready.
    {CMD_TWAIN_SOURCE_FIRST, CMD_TWAIN_SOURCE_LAST, ChooseTwainSource, false, Guard::None},
    {CMD_TWAIN_EVENT, CMD_TWAIN_EVENT, TwainTransferEnded, false, Guard::None},
    {CMD_GO_TO_PAGE, CMD_GO_TO_PAGE, GoToPage, true, Guard::OpenUser},
    {CMD_GO_TO_IMAGE, CMD_GO_TO_IMAGE, GoToImage, false, Guard::None},
    {CMD_NEXT_IMAGE, CMD_LAST_IMAGE, PageThroughFolder, false, Guard::None},
    {CMD_REOPEN_IMAGE, CMD_REOPEN_IMAGE, BrowserOnly<ReopenCurrentEntry>, false, Guard::None},
    {CMD_SHELL_FOLDER, CMD_SHELL_FOLDER, BrowserOnly<OpenFolderInShell>, false, Guard::None},
    {CMD_REREAD_FOLDER, CMD_REREAD_FOLDER, BrowserOnly<RescanFolder>, false, Guard::ApplyProgram},
    {CMD_DELETE_FILE, CMD_DELETE_FILE, BrowserOnly<RecycleCurrentFile>, false, Guard::ApplyProgram},
    {CMD_DELETE_SELECTED, CMD_MOVE_SELECTED, ChangeSelectedFiles, false, Guard::None},
    {CMD_SLIDESHOW, CMD_SLIDESHOW, ToggleSlideshow, false, Guard::None},
    {CMD_FOLDER_SCAN_FINISHED, CMD_FOLDER_SCAN_FINISHED, BrowserOnly<OnFolderScanFinished>, false,
     Guard::None},

    {CMD_UNDO, CMD_UNDO, Undo, true, Guard::None},
    {CMD_REDO, CMD_REDO, Redo, true, Guard::None},

    {CMD_MODE_MONOCHROME, CMD_MODE_RGB_FLOAT, ChangeMode, true, Guard::ApplyUser},
    {CMD_MIRROR_LEFT_RIGHT, CMD_MIRROR_UP_DOWN, Mirror, true, Guard::ApplyUser},
    {CMD_ROTATE_90, CMD_ROTATE_270, Rotate, true, Guard::ApplyUser},
    {CMD_INVERT, CMD_INVERT, Invert, true, Guard::ApplyUser},
    {CMD_SWAP_RED_BLUE, CMD_SWAP_RED_BLUE, SwapRedBlue, true, Guard::ApplyUser},
    {CMD_ALPHA_ADD, CMD_ALPHA_ADD, AddAlpha, true, Guard::ApplyUser},
    {CMD_ALPHA_REMOVE, CMD_ALPHA_INVERT, ChangeAlpha, true, Guard::ApplyUser},
    {CMD_ALPHA_LOAD, CMD_ALPHA_LOAD, ChangeAlpha, true, Guard::ApplyUser},
    {CMD_PALETTE, CMD_WRITE_TEXT, OpenToolDialogCommand, true, Guard::ApplyUser},

    {CMD_USE_ALPHA, CMD_USE_ALPHA, ToggleUseAlpha, false, Guard::None},
    {CMD_USE_BACKGROUND, CMD_USE_BACKGROUND, ToggleUseBackground, false, Guard::None},
    {CMD_RESOLUTION, CMD_RESOLUTION, ChooseResolution, true, Guard::None},

    {CMD_WARNING_MESSAGES, CMD_ASK_IF_CHANGED, ToggleOption, false, Guard::None},
    {CMD_DIALOG_TIPS, CMD_AUTO_FOCUS, ToggleOption, false, Guard::None},
    {CMD_MONO_DITHER_OFF, CMD_MONO_DITHER_ASK, ChooseMonochromeDither, false, Guard::None},
    {CMD_DITHER_OFF, CMD_DITHER_TOGGLE, ChooseDither, false, Guard::None},
    {CMD_UNIT_CM, CMD_UNIT_INCH, ChooseResolutionUnit, false, Guard::None},
    {CMD_WHEEL_ZOOM, CMD_WHEEL_BROWSE, ChooseWheelMode, false, Guard::None},
    {CMD_STYLE_LIGHT, CMD_STYLE_DARK, ChooseInterfaceStyle, false, Guard::None},
    {CMD_BACKGROUND_COLOR, CMD_BACKGROUND_COLOR, ChooseBackgroundColor, false, Guard::None},
    {CMD_IMPORT_EXR, CMD_IMPORT_PCD, ChooseImportOptions, false, Guard::None},
    {CMD_MULTIPAGE_DIALOG, CMD_MULTIPAGE_DIALOG, ToggleMultipageDialog, false, Guard::None},
    {CMD_SMOOTH_RESIZING, CMD_SMOOTH_RESIZING, ToggleSmoothResizing, false, Guard::None},
    {CMD_FIT_NOTHING, CMD_FIT_WINDOW_TO_IMAGE, ChooseWindowMode, false, Guard::None},
    {CMD_HIGH_QUALITY_RESIZING, CMD_UPSAMPLE_SMALLER, ToggleOption, false, Guard::None},
    {CMD_FX_OFF, CMD_FX_PUSH_UP_DOWN, ChooseTransitionEffect, false, Guard::None},
    {CMD_FULL_SCREEN, CMD_FULL_SCREEN, ToggleFullScreen, false, Guard::None},
    {CMD_FULL_SCREEN_STEP, CMD_FULL_SCREEN_STEP, FullScreenStep, false, Guard::None},

    {CMD_HELP, CMD_HELP, OpenHelp, false, Guard::None},
    {CMD_ABOUT, CMD_ABOUT, ToggleAboutBox, false, Guard::None},
    {CMD_INFO_WINDOW, CMD_INFO_WINDOW, ToggleInfoWindow, false, Guard::None},
    {CMD_HISTOGRAM_WINDOW, CMD_HISTOGRAM_WINDOW, ToggleHistogramWindow, false, Guard::None},
    {CMD_LIST_WINDOW, CMD_LIST_WINDOW, ToggleListWindow, false, Guard::None},
    {CMD_ACTIONS_WINDOW, CMD_ACTIONS_WINDOW, ToggleActionsWindow, false, Guard::None},

    {CMD_CONTEXT_MENU, CMD_CONTEXT_MENU_CONTROL, ContextMenuFromKeyboard, false, Guard::None},
    {CMD_ZOOM_1_1, CMD_ZOOM_OUT, Zoom, false, Guard::None},
    {CMD_ZOOM_1_1_RATIO, CMD_ZOOM_OUT_RATIO, Zoom, false, Guard::None},
    {CMD_SCROLL_UP, CMD_SCROLL_RIGHT, ScrollByKey, false, Guard::None},
    {CMD_FIT_WINDOW_TO_CLIENT, CMD_FIT_WINDOW_TO_CLIENT, FitWindowToDisplay, true, Guard::None},
};

const Command* FindCommand(UINT id) {
    // Linear scan over inclusive ranges, returning the first row that holds the id.
    for (const Command& command : kCommands)
        if (id >= command.first && id <= command.last) return &command;
    return nullptr;
}

} // namespace

bool IsCommandBuilt(UINT id) {
    return FindCommand(id) != nullptr;
}

void OnHelpProgramFailed(MainWindowState& state) {
    WCHAR path[kPathUnits];
    // The path is built again by HelpPagePath before the report.
    HelpPagePath(path);
    ShowHelpFailure(state, path, L"\nNo browser could show it.");
}

bool DispatchCommand(MainWindowState& state, UINT id, LPARAM lParam) {
    const Command* command = FindCommand(id);
    if (!command) return false;
    // A command that needs an image but finds none is taken as handled. It returns true without
    // asking, so it does not fall through to the default procedure.
    if (command->needsImage && !state.image.data) return true;
    // A refused guard also returns true. The command is dropped, not passed on.
    if (PassGuard(state, command->guard)) command->handler(state, id, lParam);
    return true;
}
