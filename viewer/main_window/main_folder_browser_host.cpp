// Folder browsing's requests carried out on the main window's document.
#include "viewer/main_window/busy_guard.h"
#include "viewer/main_window/main_window_state.h"
#include "viewer/main_window/open_image.h"

// A user request is refused with an explanation, while a program request (paging, slideshow) is
// refused silently.
bool MainFolderBrowserHost::MayReplaceImage(bool user) {
    return BeginImageChange(state_, ImageChange::Open,
                            user ? ChangeAsker::User : ChangeAsker::Program);
}

void MainFolderBrowserHost::OpenListedFile(const WCHAR* path) {
    // Opens the file's first page.
    OpenImageFile(state_, path, 0);
}

// ClearImage runs on the main window's state.
void MainFolderBrowserHost::DropImage() {
    ClearImage(state_);
}
