// What the window showing a document does for the windows that stand beside
// it (Info, Histogram, Actions, List): the check of the menu item that shows
// each, the wheel's browsing over them, and the image point under its own
// mouse. The main window implements it and hands it down in the document
// (Document::toolWindowHost); unlike DocumentViewHost's changes, none of
// these touches the image or the folder list.
#pragma once

#include <windows.h>

class ToolWindowHost {
public:
    // The check of a main menu item (a window shown or closed).
    virtual void CheckMenuItem(UINT id, bool on) = 0;
    // The image pixel under the mouse's last place in the main window.
    virtual void MouseImagePoint(int* x, int* y) const = 0;
    // The wheel turned over a window that only browses (the List window).
    virtual void BrowseByWheel(WPARAM wParam) = 0;

protected:
    ~ToolWindowHost() = default;
};
