#include "viewer/logic/save_temporaries.h"

#include <dirent.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <vector>

#include "imglib/io/path.h"
#include "viewer/logic/undo_snapshots.h"

namespace {

constexpr std::u16string_view kMark = u"~vx";
constexpr size_t kMostDigits = 6;
// A name whose temporary would pass the file system's 255 bytes gets the
// short form: ".~vx" and six digits added.
constexpr size_t kLongNameBytes = 255 - 10;
constexpr std::u16string_view kNotePrefix = u"save";
// A note holds one path; anything longer is none of ours.
constexpr long kMostNoteBytes = 4096;

bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// The length of "~vxN" at the start of text, 0 when it does not start so.
size_t MarkLength(std::u16string_view text) {
    if (text.substr(0, kMark.size()) != kMark) return 0;
    size_t end = kMark.size();
    while (end < text.size() && IsDigit(text[end]))
        ++end;
    const size_t digits = end - kMark.size();
    return digits >= 1 && digits <= kMostDigits ? end : 0;
}

// The extension of a name, with its dot; empty when it has none.
std::u16string_view ExtensionOf(std::u16string_view name) {
    const size_t dot = name.rfind(u'.');
    return dot == std::u16string_view::npos ? std::u16string_view() : name.substr(dot);
}

struct Target {
    std::u16string folder;    // where the temporaries lie, ending in "/"
    std::u16string stem;      // the final name without its extension
    std::u16string extension; // the target's as given, with its dot
    bool shortForm = false;   // "~vxN.EXT"
};

// Where the library put a save's temporaries: beside the file the target
// names once links are followed, with the extension it was given.
Target TargetOf(const std::u16string& given) {
    const std::u16string resolved = ILPathFinal(given.c_str());
    const size_t slash = resolved.rfind(u'/');
    Target target;
    target.folder = resolved.substr(0, slash + 1);
    const std::u16string name = resolved.substr(slash + 1);
    target.stem = name.substr(0, name.size() - ExtensionOf(name).size());
    const auto bytes = ILPathToUtf8(name.c_str());
    target.shortForm = !bytes || bytes->size() > kLongNameBytes || target.stem.empty();
    const size_t givenSlash = given.rfind(u'/');
    target.extension = ExtensionOf(std::u16string_view(given).substr(givenSlash + 1));
    return target;
}

// "STEM.~vxN.EXT", or "~vxN.EXT", of this target.
bool IsTemporaryOf(std::u16string_view name, const Target& target) {
    if (name.size() <= target.extension.size() ||
        name.substr(name.size() - target.extension.size()) != target.extension)
        return false;
    const std::u16string_view rest = name.substr(0, name.size() - target.extension.size());
    if (target.shortForm) return MarkLength(rest) == rest.size();
    const std::u16string prefix = target.stem + u".";
    return rest.substr(0, prefix.size()) == prefix &&
           MarkLength(rest.substr(prefix.size())) == rest.size() - prefix.size();
}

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

// The target a note names; empty when it names none.
std::u16string ReadNote(const std::u16string& path) {
    const std::unique_ptr<FILE, FileCloser> file(ILPathOpen(path.c_str(), "rb"));
    if (!file) return {};
    std::string bytes(kMostNoteBytes, '\0');
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file.get()));
    if (bytes.empty() || bytes.size() == kMostNoteBytes || bytes[0] != '/') return {};
    return ILUtf8ToPath(bytes);
}

} // namespace

bool IsSaveTemporaryName(std::u16string_view fileName) {
    // "~vxN" at the start or after a dot inside the name, then at most an
    // extension.
    for (size_t at = 0; at < fileName.size(); ++at) {
        if (at > 0 && (at < 2 || fileName[at - 1] != u'.')) continue;
        const size_t mark = MarkLength(fileName.substr(at));
        if (mark == 0) continue;
        const std::u16string_view rest = fileName.substr(at + mark);
        if (rest.empty() || (rest[0] == u'.' && rest.find(u'.', 1) == std::u16string_view::npos))
            return true;
    }
    return false;
}

std::u16string TemporaryPathBeside(const std::u16string& target, uint32_t n) {
    const Target t = TargetOf(target);
    return t.folder + (t.shortForm ? u"" : t.stem + u".") + std::u16string(kMark) +
           Decimal(n % 1000000) + t.extension;
}

std::u16string WriteSaveNote(const std::u16string& settingsFolder, uint32_t windowNumber,
                             const std::u16string& target) {
    static std::atomic<uint32_t> count{0};
    const auto bytes = ILPathToUtf8(target.c_str());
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

namespace {

// Set before any writer thread starts, read only afterwards.
struct NotePlace {
    std::u16string folder;
    uint32_t windowNumber = 0;
};
NotePlace g_notePlace;

} // namespace

void SetWriteNotes(const std::u16string& settingsFolder, uint32_t windowNumber) {
    g_notePlace = {settingsFolder, windowNumber};
}

WriteNote::WriteNote(const std::u16string& target) {
    if (!g_notePlace.folder.empty())
        path_ = WriteSaveNote(g_notePlace.folder, g_notePlace.windowNumber, target);
}

WriteNote::~WriteNote() {
    if (!path_.empty()) ILPathRemove(path_.c_str());
}

void RemoveCutSaves(const std::u16string& settingsFolder, uint32_t ownNumber,
                    const std::function<bool(uint32_t)>& isRunningInstance) {
    std::vector<std::u16string> endedNotes;
    std::vector<Target> ended, running;
    for (const std::u16string& name : NamesIn(settingsFolder)) {
        const std::optional<uint32_t> number = NoteOwner(name);
        if (!number) continue;
        const std::u16string note = settingsFolder + name;
        const std::u16string target = ReadNote(note);
        const bool isEnded = *number == ownNumber || !isRunningInstance(*number);
        if (isEnded) endedNotes.push_back(note);
        if (!target.empty()) (isEnded ? ended : running).push_back(TargetOf(target));
    }
    for (const Target& target : ended) {
        for (const std::u16string& name : NamesIn(target.folder)) {
            if (!IsTemporaryOf(name, target)) continue;
            bool owned = false;
            for (const Target& other : running)
                owned = owned || (other.folder == target.folder && IsTemporaryOf(name, other));
            if (!owned) ILPathRemove((target.folder + name).c_str());
        }
    }
    for (const std::u16string& note : endedNotes)
        ILPathRemove(note.c_str());
}
