#include "viewer/main_window/save_thread.h"

#include <new>
#include <string>

#include "imglib/io/path.h"
#include "imglib/memory_owner.h"
#include "resources/commands.h"
#include "viewer/windows/folder_browser.h"
#include "viewer/main_window/image_commands.h"
#include "viewer/dialogs/library_messages.h"
#include "viewer/logic/open_texts.h"
#include "viewer/logic/save_names.h"
#include "viewer/settings/preferences_file.h"
#include "viewer/dialogs/save_dialog.h"
#include "viewer/main_window/tooltips.h"
#include "viewer/platform/unix_path.h"
#include "viewer/platform/wide_text.h"
#include "viewer/platform/worker_thread.h"

class SaveThread : public WorkerThread {
public:
    ~SaveThread() override { Join(); }

    HWND mainWindow = nullptr;
    ILHandle* handle = nullptr;
    const ILInfo* info = nullptr;
    ILImage* image = nullptr;
    ILResult result = 0;
    uint8_t previousAlphaMode = 0;
    uint32_t savedPpiX = 0;
    uint32_t savedPpiY = 0;
    WCHAR path[kPathUnits] = {};
    std::u16string libraryPath;
    ILImageOwner extraImage; // the extracted alpha channel of an alpha export

protected:
    void Run() override {
        result = libraryPath.empty() ? IL_FILE_NOT_FOUND
                                     : ILSaveImage(handle, libraryPath.c_str(), image, info);
        PostMessageW(mainWindow, WM_COMMAND, CMD_SAVE_FINISHED, 0);
    }
};

namespace {

bool StartSave(MainWindowState& state, SaveThread* thread, ILImage* image) {
    thread->mainWindow = state.window;
    thread->handle = state.handle;
    thread->info = &state.info;
    thread->image = image;
    CopyToWide(ProposedSaveName(ToU16(state.currentPath)), thread->path);
    if (!ChooseImageToSave(state, *image, thread->path, g_preferences.saveFilterIndex)) {
        delete thread;
        return false;
    }
    thread->libraryPath = ToLibraryPath(thread->path);
    thread->previousAlphaMode = ApplyAlphaOption(state);
    // The file gets the resolution the user set for the view.
    thread->savedPpiX = state.info.ppiX;
    thread->savedPpiY = state.info.ppiY;
    state.info.ppiX = static_cast<uint32_t>(state.viewResolutionX);
    state.info.ppiY = static_cast<uint32_t>(state.viewResolutionY);

    state.busy.Set(BUSY_SAVING);
    ClearLibraryMessages();
    ShowStatusTooltip(state, "Saving...", false);
    state.documentHost.AcceptFileDrops(false);
    state.saveThread = thread;
    if (thread->Start()) return true;
    // Without a thread the save ends at once, as a failed one.
    thread->result = IL_OUT_OF_MEMORY;
    OnSaveFinished(state);
    return false;
}

bool FolderMissing(const WCHAR* path) {
    std::u16string folder = ToU16(path);
    const size_t slash = folder.rfind(u'\\');
    if (slash == std::u16string::npos) return false;
    folder.resize(slash + 1);
    WCHAR wide[kPathUnits];
    CopyToWide(folder, wide);
    // The folder spelled so: Wine's lookup would take one in other letters.
    const std::u16string unixFolder = ToLibraryPath(wide);
    ILPathStat status;
    return unixFolder.empty() || !ILPathStatOf(unixFolder.c_str(), &status) || !status.isDirectory;
}

// A failure the library kept no message for (a target the library never
// saw, as one in a folder that does not exist, has none): the file and the
// reason.
void ShowSaveFailure(MainWindowState& state, const SaveThread& thread) {
    WCHAR text[kPathUnits + 80];
    CopyToWide(FormatSaveFailure(ToU16(thread.path), thread.result, FolderMissing(thread.path)),
               text);
    ShowError(state, text);
}

} // namespace

bool SaveImageInBackground(MainWindowState& state, ILImage* image) {
    auto* thread = new (std::nothrow) SaveThread;
    return thread && StartSave(state, thread, image);
}

void SaveAlphaChannel(MainWindowState& state) {
    auto* thread = new (std::nothrow) SaveThread;
    if (!thread) return;
    if (ILExtractAlpha(state.handle, &state.image, &thread->extraImage.image) != IL_OK) {
        delete thread;
        ClearLibraryMessages();
        ShowError(state, L"Failed to extract alpha channel");
        return;
    }
    StartSave(state, thread, &thread->extraImage.image);
}

void OnSaveFinished(MainWindowState& state) {
    SaveThread* thread = state.saveThread;
    if (!thread) return;
    thread->Join();
    state.saveThread = nullptr;
    state.busy.Clear(BUSY_SAVING);
    state.info.ppiX = thread->savedPpiX;
    state.info.ppiY = thread->savedPpiY;
    ILSetAlphaMode(state.handle, thread->previousAlphaMode);
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    if (thread->result == IL_OK) {
        ClearLibraryMessages(); // warnings of a good save
        AddSavedFileToList(state.folderBrowser, thread->path);
    }
    state.documentHost.AcceptFileDrops(true);
    if (thread->result != IL_OK) {
        // A folder that is not there is the reason, whatever the library said
        // of the file it could not make in it.
        if (FolderMissing(thread->path) || !ShowLibraryMessages(state, thread->path))
            ShowSaveFailure(state, *thread);
        ClearLibraryMessages();
    }
    ShowStatusTooltip(state, thread->result == IL_OK ? "File saved" : "Saving failed", true);
    delete thread;
}
