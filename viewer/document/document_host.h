// What the window showing a document answers the dialogs and windows below
// it: their owner, and whether messages and file drops are wanted now. The
// main window implements it and hands it down in the document
// (Document::host), so that lower rooms never include the main window; what
// it does when they change what it shows is document_view_host.h.
#pragma once

#include <windows.h>

class DocumentHost {
public:
    // Owner of dialogs and message boxes.
    virtual HWND OwnerWindow() const = 0;
    // Owner of the font dialog: the open tool dialog, else OwnerWindow().
    virtual HWND ToolOwnerWindow() const = 0;
    virtual HINSTANCE Instance() const = 0;
    // False while messages must not interrupt (the slideshow).
    virtual bool ShowsMessages() const = 0;
    // Tool windows are translucent while full screen runs.
    virtual bool InFullScreen() const = 0;
    // Tool dialogs and saves stop the main window from taking dropped files
    // while they run.
    virtual void AcceptFileDrops(bool on) = 0;

protected:
    ~DocumentHost() = default;
};
