// The main window as the host of its document, of the tool dialog, of the
// Actions window and of folder browsing: what the dialogs and windows below
// it ask of the main window (document_host.h, tool_dialog_host.h,
// actions_window.h, folder_browser_host.h).
#include "viewer/actions/action_kinds.h"
#include "viewer/dialogs/named_action_dialog.h"
#include "viewer/main_window/busy_guard.h"
#include "viewer/windows/folder_browser.h"
#include "viewer/main_window/history_commands.h"
#include "viewer/main_window/main_menu.h"
#include "viewer/main_window/main_window.h"
#include "viewer/main_window/main_window_state.h"
#include "viewer/main_window/open_image.h"
#include "viewer/main_window/tooltips.h"
#include "viewer/main_window/view.h"
#include "viewer/tool_dialogs/tool_dialog_commands.h"
#include "viewer/windows/info_window.h"

HWND MainWindowState::OwnerWindow() const {
    return window;
}

HWND MainWindowState::ToolOwnerWindow() const {
    return toolDialogWindow ? toolDialogWindow : window;
}

HINSTANCE MainWindowState::Instance() const {
    return instance;
}

bool MainWindowState::ShowsMessages() const {
    return !slideshow;
}

void MainWindowState::InfoTextsChanged() {
    UpdateInfoTexts(infoWindow);
}

void MainWindowState::ResolutionChanged() {
    RefreshImageTexts(*this);
}

void MainWindowState::CheckMenuItem(UINT id, bool on) {
    CheckMainMenuItem(*this, id, on);
}

bool MainWindowState::InFullScreen() const {
    return fullScreen;
}

void MainWindowState::MouseImagePoint(int* x, int* y) const {
    ViewToImagePoint(*this, x, y);
}

void MainWindowState::BrowseByWheel(WPARAM wParam) {
    OnMouseWheel(*this, wParam, true);
}

void MainWindowState::AcceptFileDrops(bool on) {
    DragAcceptFiles(window, on ? TRUE : FALSE);
    if (on) SetCursor(LoadCursorA(nullptr, IDC_ARROW));
}

void MainWindowState::FolderListReleased(const WCHAR* written) {
    if (written)
        AddSavedFileToList(folderBrowser, written);
    else
        AddFilesSavedMeanwhile(folderBrowser);
}

bool MainWindowState::MayReplaceImage(bool user) {
    return BeginImageChange(*this, ImageChange::Open,
                            user ? ChangeAsker::User : ChangeAsker::Program);
}

void MainWindowState::OpenListedFile(const WCHAR* path) {
    OpenImageFile(*this, path, 0);
}

void MainWindowState::DropImage() {
    ClearImage(*this);
}

Document& MainWindowState::EditedDocument() {
    return *this;
}

HWND MainWindowState::MainWindow() const {
    return window;
}

HWND MainWindowState::ToolDialogWindow() const {
    return toolDialogWindow;
}

void MainWindowState::SetToolDialogWindow(HWND dialog) {
    toolDialogWindow = dialog;
}

// A tool dialog's result may have another pixel mode (alpha added to an
// indexed image).
void MainWindowState::RefreshImageView(bool relayout) {
    ::RefreshImageView(*this, relayout);
    UpdateModeMenu(*this);
}

void MainWindowState::ShowStatus(const char* text) {
    ShowStatusTooltip(*this, text, true);
}

bool MainWindowState::OpenNamedAction(HWND owner, int32_t type, Action* chosen) {
    return ::OpenNamedAction(*this, owner, type, chosen);
}

bool MainWindowState::SaveNamedAction(HWND owner, const Action& action) {
    return ::SaveNamedAction(*this, owner, action);
}

void MainWindowState::ApplyActionList(const ActionList& list) {
    ::ApplyActionList(*this, list, true);
}

void MainWindowState::ApplyFavorite(const Action& action) {
    ApplyFavoriteAction(*this, action);
}

void MainWindowState::GoToHistoryEntry(uint32_t target) {
    JumpInHistory(*this, target);
}

// The tool dialogs that take a stored action open here by the dialog
// command of the action's kind, after the busy guard; the other kinds open
// nothing.
void MainWindowState::OpenDialogForAction(const Action& action) {
    if (!image.data || !BeginImageChange(*this, ImageChange::Apply, ChangeAsker::User)) return;
    const ActionKind* kind = FindActionKind(action.type);
    if (kind && kind->dialogCommand) ShowToolDialogByCommand(*this, kind->dialogCommand, &action);
}
