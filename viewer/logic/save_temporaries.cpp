#include "viewer/logic/save_temporaries.h"

#include <dirent.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include "imglib/io/path.h"
#include "imglib/io/replacement.h"
#include "viewer/logic/undo_snapshots.h"

namespace {

constexpr std::u16string_view kNotePrefix = u"save";
// A note holds one path; anything longer is none of ours.
constexpr long kMostNoteBytes = 4096;

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
struct FolderCloser {
    void operator()(DIR* d) const { closedir(d); }
};

std::vector<std::u16string> NamesIn(const std::u16string& folder) {
    std::vector<std::u16string> names;
    const auto utf8 = ILPathToUtf8(folder.c_str());
    if (!utf8) return names;
    const std::unique_ptr<DIR, FolderCloser> dir(opendir(utf8->c_str()));
    if (!dir) return names;
    while (const dirent* entry = readdir(dir.get()))
        if (entry->d_type == DT_REG || entry->d_type == DT_UNKNOWN)
            names.push_back(ILUtf8ToPath(entry->d_name));
    return names;
}

std::u16string Decimal(uint64_t n) {
    const std::string digits = std::to_string(n);
    return {digits.begin(), digits.end()};
}

// The instance a note's name "saveN-K.tmp" names; none for another name.
std::optional<uint32_t> NoteOwner(std::u16string_view name) {
    const size_t dash = name.find(u'-');
    if (dash == std::u16string_view::npos) return std::nullopt;
    // "saveN.tmp" and "saveK.tmp" each in the form of an instance's file.
    const std::u16string owner = std::u16string(name.substr(0, dash)) + u".tmp";
    const std::u16string count =
        std::u16string(kNotePrefix) + std::u16string(name.substr(dash + 1));
    if (!InstanceFileNumber(count, kNotePrefix)) return std::nullopt;
    return InstanceFileNumber(owner, kNotePrefix);
}

// The temporary a note names; empty when it names none. A path whose name
// has not the temporaries' form is no temporary (an older note named the
// target itself), and stays.
std::u16string ReadNote(const std::u16string& path) {
    const std::unique_ptr<FILE, FileCloser> file(ILPathOpen(path.c_str(), "rb"));
    if (!file) return {};
    std::string bytes(kMostNoteBytes, '\0');
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file.get()));
    if (bytes.empty() || bytes.size() == kMostNoteBytes || bytes[0] != '/') return {};
    std::u16string temporary = ILUtf8ToPath(bytes);
    if (!ILIsTemporaryName(std::u16string_view(temporary).substr(temporary.rfind(u'/') + 1)))
        return {};
    return temporary;
}

// Set before any writer thread starts, read only afterwards.
struct NotePlace {
    std::u16string folder;
    uint32_t windowNumber = 0;
};
NotePlace g_notePlace;

// The library's procedures: a note's path, on the heap, is what it hands
// back. A note that cannot be written leaves the write unnoted, not undone.
void* NoteTemporary(const char16_t* temporary) {
    try {
        std::u16string note = WriteSaveNote(g_notePlace.folder, g_notePlace.windowNumber, temporary);
        return note.empty() ? nullptr : new std::u16string(std::move(note));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void ForgetTemporary(void* note) {
    const std::unique_ptr<std::u16string> path(static_cast<std::u16string*>(note));
    ILPathRemove(path->c_str());
}

} // namespace

std::u16string WriteSaveNote(const std::u16string& settingsFolder, uint32_t windowNumber,
                             const std::u16string& temporary) {
    static std::atomic<uint32_t> count{0};
    const auto bytes = ILPathToUtf8(temporary.c_str());
    if (!bytes) return {};
    const std::u16string path = settingsFolder + std::u16string(kNotePrefix) +
                                Decimal(windowNumber) + u"-" + Decimal(count.fetch_add(1)) +
                                u".tmp";
    std::unique_ptr<FILE, FileCloser> file(ILPathOpen(path.c_str(), "wb"));
    if (!file) return {};
    const bool written = std::fwrite(bytes->data(), 1, bytes->size(), file.get()) == bytes->size();
    if (std::fclose(file.release()) == 0 && written) return path;
    ILPathRemove(path.c_str());
    return {};
}

void SetWriteNotes(const std::u16string& settingsFolder, uint32_t windowNumber) {
    g_notePlace = {settingsFolder, windowNumber};
    ILSetTemporaryNotes(NoteTemporary, ForgetTemporary);
}

void RemoveCutSaves(const std::u16string& settingsFolder, uint32_t ownNumber,
                    const std::function<bool(uint32_t)>& isRunningInstance) {
    for (const std::u16string& name : NamesIn(settingsFolder)) {
        const std::optional<uint32_t> number = NoteOwner(name);
        if (!number || (*number != ownNumber && isRunningInstance(*number))) continue;
        const std::u16string note = settingsFolder + name;
        const std::u16string temporary = ReadNote(note);
        if (!temporary.empty()) ILPathRemove(temporary.c_str());
        ILPathRemove(note.c_str());
    }
}
