// What folder browsing asks of the window that shows the listed files. The
// main window implements it and hands it to its FolderBrowser, so that the
// List window's commands include no main-window header. Every call is made
// on the user-interface thread.
#pragma once

#include <windows.h>

class FolderBrowserHost {
public:
    // The busy guard before the shown image is replaced or its file goes:
    // false when other work holds the image or the user keeps its unsaved
    // edits. With user set a refusal says why; else it is silent.
    virtual bool MayReplaceImage(bool user) = 0;
    // Opens the file as the shown image; a failure is reported as any
    // file's is.
    virtual void OpenListedFile(const WCHAR* path) = 0;
    // The shown file went and no entry is left: the image goes too.
    virtual void DropImage() = 0;

protected:
    ~FolderBrowserHost() = default;
};
