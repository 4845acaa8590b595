// What the window showing a document does when the dialogs and windows below
// it change what it shows: its texts, its menu's checks, its folder list,
// and the image point under its mouse. The main window implements it and
// hands it down in the document (Document::viewHost); the owner of the
// dialogs is DocumentHost's answer, apart from these.
#pragma once

#include <windows.h>

class DocumentViewHost {
public:
    // The image's texts changed: the Info window shows them again.
    virtual void InfoTextsChanged() = 0;
    // The image's resolution changed: the view, caption, tooltip and Info
    // window follow.
    virtual void ResolutionChanged() = 0;
    // The check of a main menu item (a window shown or closed).
    virtual void CheckMenuItem(UINT id, bool on) = 0;
    // The image pixel under the mouse's last place in the main window.
    virtual void MouseImagePoint(int* x, int* y) const = 0;
    // The wheel turned over a window that only browses (the List window).
    virtual void BrowseByWheel(WPARAM wParam) = 0;
    // An export stopped reading the folder list: files saved meanwhile, and
    // the one it wrote (a DOS path, or null), join it.
    virtual void FolderListReleased(const WCHAR* written) = 0;

protected:
    ~DocumentViewHost() = default;
};
