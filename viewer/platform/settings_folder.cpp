// The shell's header comes before ImgLib's: both declare an ILFree.
#include <shlobj.h>

#include "viewer/platform/settings_folder.h"

#include <string>
#include <vector>

#include "viewer/logic/save_temporaries.h"
#include "viewer/logic/undo_snapshots.h"
#include "viewer/platform/unix_path.h"
#include "viewer/platform/wide_text.h"

bool FolderExists(const WCHAR* path) {
    // Asking for the attributes answers the same question as making the folder
    // current, without touching the process-wide current directory that
    // worker threads share.
    const DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool GetSettingsFolder(WCHAR (&path)[kPathUnits]) {
    path[0] = 0;
    if (!SHGetSpecialFolderPathW(nullptr, path, CSIDL_APPDATA, TRUE)) return false;
    const int length = lstrlenW(path);
    if (length + 5 >= static_cast<int>(kPathUnits)) return false;
    lstrcatW(path, L"\\Vx");
    if (!FolderExists(path) && !CreateDirectoryW(path, nullptr)) return false;
    lstrcatW(path, L"\\");
    return true;
}

bool GetUndoSnapshotPath(const WCHAR* name, WCHAR (&path)[kPathUnits]) {
    if (!GetSettingsFolder(path)) return false;
    if (lstrlenW(path) + lstrlenW(name) >= static_cast<int>(kPathUnits)) return false;
    lstrcatW(path, name);
    return true;
}

void DeleteUndoSnapshot(const WCHAR* name) {
    WCHAR path[kPathUnits];
    if (GetUndoSnapshotPath(name, path)) DeleteFileW(path);
}

namespace {

// The number an undo snapshot's name carries for a window: the low 32 bits
// of its handle, which name the window wherever the handle is used.
uint32_t WindowNumber(HWND window) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window));
}

// Whether the window of that number is a running instance's main window.
bool IsRunningInstance(uint32_t number) {
    const HWND window = reinterpret_cast<HWND>(static_cast<intptr_t>(static_cast<int32_t>(number)));
    WCHAR name[8] = {};
    return IsWindow(window) && GetClassNameW(window, name, 8) && lstrcmpW(name, L"Vx") == 0;
}

} // namespace

void RemoveOrphanedUndoSnapshots(HWND ownWindow) {
    WCHAR folder[kPathUnits];
    if (!GetSettingsFolder(folder) || lstrlenW(folder) + 10 >= static_cast<int>(kPathUnits)) return;
    WCHAR pattern[kPathUnits];
    lstrcpyW(pattern, folder);
    lstrcatW(pattern, L"img*.tmp");
    WIN32_FIND_DATAW entry;
    const HANDLE search = FindFirstFileW(pattern, &entry);
    if (search == INVALID_HANDLE_VALUE) return;
    std::vector<std::u16string> names;
    do {
        if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            names.push_back(ToU16(entry.cFileName));
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    for (const std::u16string& name :
         OrphanedUndoSnapshots(names, WindowNumber(ownWindow), IsRunningInstance)) {
        WCHAR path[kPathUnits];
        CopyToWide(ToU16(folder) + name, path);
        DeleteFileW(path);
    }
}

namespace {

// The settings folder as the notes' code opens it; empty when there is none.
std::u16string SettingsLibraryFolder() {
    WCHAR folder[kPathUnits];
    if (!GetSettingsFolder(folder)) return {};
    std::u16string path = ToLibraryPath(folder);
    if (!path.empty() && path.back() != u'/') path += u'/';
    return path;
}

} // namespace

void RemoveCutSaves(HWND ownWindow) {
    const std::u16string folder = SettingsLibraryFolder();
    if (folder.empty()) return;
    RemoveCutSaves(folder, WindowNumber(ownWindow), IsRunningInstance);
    SetWriteNotes(folder, WindowNumber(ownWindow));
}
