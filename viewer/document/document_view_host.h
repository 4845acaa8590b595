// What the window showing a document does when the dialogs below it change
// what it shows: its texts. The main window implements it and hands it down
// in the document (Document::viewHost); the owner of the dialogs is
// DocumentHost's answer, and what the windows beside it ask for themselves
// is ToolWindowHost's (tool_window_host.h).
#pragma once

#include <windows.h>

class DocumentViewHost {
public:
    // The image's texts changed: the Info window shows them again.
    virtual void InfoTextsChanged() = 0;
    // The image's resolution changed: the view, caption, tooltip and Info
    // window follow.
    virtual void ResolutionChanged() = 0;

protected:
    ~DocumentViewHost() = default;
};
