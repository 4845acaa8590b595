/*
 * Encodes actions as a type word followed by their parameter block, and builds the action-list
 * format and the named-action database on that encoding. Reading goes through ByteReader, whose
 * bounds check each field, and every count or length is compared with the bytes left before
 * anything is sized from it. Files are read whole by ReadWholeFile and decoded from memory.
 * Writing builds the whole byte vector first and then hands it to ReplaceFile. ActionStore keeps
 * loaded entries apart from added ones: Count, Find, Get and Remove see only loaded_, while Put's
 * new entries wait in added_ until Encode appends them after the loaded ones.
 */
#include "viewer/actions/action_file.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "imglib/io/path.h"
#include "viewer/actions/action_blocks.h"
#include "viewer/actions/le_bytes.h"
#include "imglib/io/replacement.h"

namespace {

constexpr uint8_t kStoreMagic[4] = {'V', 'x', 'A', ' '};
constexpr uint8_t kListMagic[4] = {'V', 'x', 'A', 'L'};
// The smallest encoded action (a type and an empty block) and store entry.
constexpr size_t kMinActionBytes = 4;
// Names are stored as 2 bytes per UTF-16 unit, so each entry's name takes 224 bytes in the file,
// padding included.
constexpr size_t kStoreNameBytes = 2 * kStoreNameUnits;
// Files larger than this are not action files of ours.
constexpr uint64_t kMaxFileBytes = uint64_t(1) << 30;

// Loops because write may take fewer bytes than asked. EINTR repeats the call, and a return of 0
// counts as failure so the loop cannot spin. errno stays as the failing call left it, for
// ReplaceFile to report.
bool WriteAll(int file, std::span<const uint8_t> bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(file, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

void AppendU32(std::vector<uint8_t>& out, uint32_t v) {
    uint8_t b[4];
    PutU32(b, v);
    out.insert(out.end(), b, b + 4);
}

// Each unit goes out low byte first, so u'A' (0x0041) becomes 0x41, 0x00. No terminator is added
// beyond the n units given.
void AppendUnits(std::vector<uint8_t>& out, const char16_t* units, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        out.push_back(static_cast<uint8_t>(units[i]));
        out.push_back(static_cast<uint8_t>(units[i] >> 8));
    }
}

// Rebuilds units low byte first, mirroring AppendUnits. A short buffer stops it with false, and
// the units already read stay written.
bool ReadUnits(ByteReader& in, char16_t* units, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        uint8_t b[2];
        if (!in.Read(b, 2)) return false;
        units[i] = static_cast<char16_t>(b[0] | b[1] << 8);
    }
    return true;
}

// The 960-byte text fields of Open and Alpha Channel blocks end with a zero
// even when the file's did not.
void TerminateTextFields(Action& action) {
    // Bytes 962 and 963 form one UTF-16 unit. Zeroing it gives the field a terminator inside the
    // block, whatever the file held.
    if (action.type == ACTION_OPEN || action.type == ACTION_ALPHA_CHANNEL) {
        action.block[962] = 0;
        action.block[963] = 0;
    }
}

void AppendStoreEntry(std::vector<uint8_t>& out, const StoreEntry& entry) {
    WriteAction(entry.action, out); // a Write Text action without text still keeps its name
    AppendUnits(out, entry.name, kStoreNameUnits);
}

} // namespace

// Fails without copying or advancing when fewer than n bytes remain, so a failed read leaves pos_
// where it was.
bool ByteReader::Read(void* out, size_t n) {
    if (n > Left()) return false;
    std::memcpy(out, data_.data() + pos_, n);
    pos_ += n;
    return true;
}

bool ByteReader::ReadU32(uint32_t* v) {
    uint8_t b[4];
    if (!Read(b, 4)) return false;
    *v = GetU32(b);
    return true;
}

// The count is written even for a null or empty text, which keeps the stream readable. Only a
// non-empty text is followed by its units and the terminator: u"ab" gives the count 2, then 'a',
// 'b' and 0 as six bytes.
bool WriteWideString(const char16_t* text, std::vector<uint8_t>& out) {
    const size_t n = text ? std::char_traits<char16_t>::length(text) : 0;
    AppendU32(out, static_cast<uint32_t>(n));
    if (n == 0) return false;
    AppendUnits(out, text, n + 1);
    return true;
}

bool ReadWideString(ByteReader& in, std::u16string* text) {
    bool empty;
    return ReadWideString(in, text, &empty);
}

// empty is true only when a count was read and it was 0. A missing count, a count too large or
// units that break off leave it false, which is how ReadAction tells a text-less action from a
// truncated one.
bool ReadWideString(ByteReader& in, std::u16string* text, bool* empty) {
    text->clear();
    uint32_t n = 0;
    const bool counted = in.ReadU32(&n);
    *empty = counted && n == 0;
    if (!counted || n == 0) return false;
    // n + 1 units must be there: checked without n + 1 wrapping.
    if (n >= in.Left() / 2) return false;
    // With 10 bytes left, the check admits n up to 4, whose 5 units take exactly 10 bytes; n = 5
    // would need 12.
    text->resize(n + size_t(1));
    if (!ReadUnits(in, text->data(), n + size_t(1))) return false;
    // The terminator read from the file is dropped unchecked; the string keeps its n units.
    text->resize(n);
    return true;
}

// The type word is appended before anything can fail for Write Text, so a false answer for a
// missing text still leaves the type, block bytes and count 0 in out.
bool WriteAction(const Action& action, std::vector<uint8_t>& out) {
    const uint32_t size = action.ParamSize();
    if (size > 0 && !action.block) return false;
    AppendU32(out, static_cast<uint32_t>(action.type));
    if (action.type != ACTION_WRITE_TEXT) {
        out.insert(out.end(), action.block, action.block + size);
        return true;
    }
    out.insert(out.end(), action.block, action.block + kWriteTextFileBytes);
    return WriteWideString(ActionText(action), out);
}

// Clearing first means a failure before the block is set always leaves an empty action. A type
// with block size 0 (NONE) is complete after its type word.
bool ReadAction(Action* action, ByteReader& in) {
    action->Clear();
    uint32_t type;
    if (!in.ReadU32(&type)) return false;
    if (type > ACTION_PROJECTION_3D) return false;
    const auto t = static_cast<int32_t>(type);
    const uint32_t size = ActionParamSize(t);
    if (size == 0) {
        action->type = t;
        return true;
    }
    // Only fileBytes are filled, so for Write Text the zeroed tail past kWriteTextFileBytes keeps
    // the text pointer null, and Set then copies no text.
    uint8_t buffer[kSaveBlockBytes] = {}; // the largest block
    const uint32_t fileBytes = t == ACTION_WRITE_TEXT ? kWriteTextFileBytes : size;
    if (!in.Read(buffer, fileBytes)) return false;
    if (!action->Set(t, buffer)) {
        action->Clear();
        return false;
    }
    TerminateTextFields(*action);
    if (t != ACTION_WRITE_TEXT) return true;
    std::u16string text;
    bool empty;
    if (!ReadWideString(in, &text, &empty)) {
        // Stored without text, the action stays (as the database keeps it);
        // a text that breaks off leaves nothing.
        if (!empty) action->Clear();
        return false;
    }
    // The text is copied into its own new[] array because the block's pointer belongs to the
    // action, and Clear and SetActionText free it with delete[].
    char16_t* owned = nullptr;
    if (!DuplicateWideString(&owned, text.c_str())) {
        // Memory ran out, or the text held a zero at its start.
        return false;
    }
    SetActionText(*action, owned);
    return true;
}

// The size comes from seeking to the end, then the file is rewound and read with one fread. A size
// over 1 GiB or a failed allocation answers false. A file shorter than ftell reported fails the
// final comparison. fclose runs on every path through the unique_ptr.
bool ReadWholeFile(const char16_t* path, std::vector<uint8_t>* bytes) {
    bytes->clear();
    std::unique_ptr<FILE, int (*)(FILE*)> file(ILPathOpen(path, "rb"), &std::fclose);
    if (!file) return false;
    if (std::fseek(file.get(), 0, SEEK_END) != 0) return false;
    const long size = std::ftell(file.get());
    if (size < 0 || static_cast<uint64_t>(size) > kMaxFileBytes) return false;
    std::rewind(file.get());
    try {
        bytes->resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return std::fread(bytes->data(), 1, bytes->size(), file.get()) == bytes->size();
}

// failure refers either to the caller's error or to a local, so each step records into one place.
// The steps stop at the first error: the replacement's own error, then the write (errno, or EIO
// when errno is 0), then Commit(true).
bool ReplaceFile(const char16_t* path, std::span<const uint8_t> bytes, int* error) {
    int ignored = 0;
    int& failure = error ? *error : ignored;
    ILFileReplacement file(path);
    failure = file.Error();
    if (!failure && !WriteAll(file.Descriptor(), bytes)) failure = errno ? errno : EIO;
    if (!failure) failure = file.Commit(true);
    return failure == 0;
}

// The name is written as bare units with no terminator, its length field giving their number.
// Everything is appended to out, so bytes from a failed encode stay there.
bool EncodeActionList(const ActionList& list, std::vector<uint8_t>& out) {
    out.insert(out.end(), kListMagic, kListMagic + 4);
    AppendU32(out, kActionFileVersion);
    AppendU32(out, list.Count());
    AppendU32(out, static_cast<uint32_t>(list.name.size()));
    AppendUnits(out, list.name.data(), list.name.size());
    for (const Action& action : list.items)
        if (!WriteAction(action, out)) return false;
    return true;
}

// Builds a local list and moves it into *list only after every action reads, which is what makes
// it all or nothing. A Write Text action without text makes ReadAction answer false and so rejects
// the whole list.
bool DecodeActionList(std::span<const uint8_t> bytes, ActionList* list) {
    ByteReader in(bytes);
    uint8_t magic[4];
    uint32_t version, count, nameLength;
    if (!in.Read(magic, 4) || std::memcmp(magic, kListMagic, 4) != 0 || !in.ReadU32(&version) ||
        !in.ReadU32(&count) || !in.ReadU32(&nameLength))
        return false;
    // Each name unit takes 2 bytes, so a length the buffer cannot hold is refused before resize
    // allocates.
    if (nameLength > in.Left() / 2) return false;
    ActionList read;
    read.name.resize(nameLength);
    if (!ReadUnits(in, read.name.data(), nameLength)) return false;
    // Every action takes at least 4 bytes, so 40 bytes left allow at most 10 actions. Larger
    // counts are refused before items is sized.
    if (count > in.Left() / kMinActionBytes) return false;
    read.items.resize(count);
    for (Action& action : read.items)
        if (!ReadAction(&action, in)) return false;
    *list = std::move(read);
    return true;
}

bool LoadActionListFile(const char16_t* path, ActionList* list) {
    std::vector<uint8_t> bytes;
    return ReadWholeFile(path, &bytes) && DecodeActionList(bytes, list);
}

bool SaveActionListFile(const char16_t* path, const ActionList& list, int* error) {
    if (error) *error = 0;
    std::vector<uint8_t> bytes;
    return EncodeActionList(list, bytes) && ReplaceFile(path, bytes, error);
}

// Resets all state first, so a foreign or short header leaves an empty store that needs no saving.
void ActionStore::Load(std::span<const uint8_t> bytes) {
    loaded_.clear();
    added_.clear();
    dirty_ = false;
    ByteReader in(bytes);
    uint8_t magic[4];
    uint32_t version, count;
    if (!in.Read(magic, 4) || std::memcmp(magic, kStoreMagic, 4) != 0 || !in.ReadU32(&version) ||
        version != kActionFileVersion || !in.ReadU32(&count))
        return;
    // Each entry takes at least 4 action bytes plus 224 name bytes. With 1140 bytes left, 1140 /
    // 228 = 5, so any count above 5 is refused outright.
    if (count > in.Left() / (kMinActionBytes + kStoreNameBytes)) return;
    loaded_.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        StoreEntry entry;
        // A Write Text action stored without its text is kept as such.
        const bool read = ReadAction(&entry.action, in);
        // Such an entry is kept; any other failed read ends the loop and keeps only the entries
        // before it.
        if (!read && !(entry.action.type == ACTION_WRITE_TEXT && entry.action.block)) break;
        if (!ReadUnits(in, entry.name, kStoreNameUnits)) break;
        // Forces the last unit to zero so that name stays terminated, whatever the file held.
        entry.name[kStoreNameUnits - 1] = 0;
        loaded_.push_back(std::move(entry));
    }
}

// An unreadable file still resets the store to empty through the empty span. The answer only
// reports whether the read worked.
bool ActionStore::LoadFile(const char16_t* path) {
    std::vector<uint8_t> bytes;
    const bool read = ReadWholeFile(path, &bytes);
    Load(read ? std::span<const uint8_t>(bytes) : std::span<const uint8_t>());
    return read;
}

std::vector<uint8_t> ActionStore::Encode() const {
    std::vector<uint8_t> out(kStoreMagic, kStoreMagic + 4);
    AppendU32(out, kActionFileVersion);
    AppendU32(out, static_cast<uint32_t>(loaded_.size() + added_.size()));
    for (const StoreEntry& entry : loaded_)
        AppendStoreEntry(out, entry);
    for (const StoreEntry& entry : added_)
        AppendStoreEntry(out, entry);
    return out;
}

// An unchanged store writes nothing and succeeds. Being const, it leaves added_ and dirty_ as they
// were after writing.
bool ActionStore::SaveFile(const char16_t* path) const {
    if (!NeedsSaving()) return true;
    return ReplaceFile(path, Encode());
}

// -1 is the type of a cleared action and counts as none. ACTION_NONE (0) stands for any type.
// Entries in added_ are never counted.
int ActionStore::Count(int32_t type) const {
    if (type == -1) return 0;
    if (type == ACTION_NONE) return static_cast<int>(loaded_.size());
    int n = 0;
    for (const StoreEntry& entry : loaded_)
        n += entry.action.type == type;
    return n;
}

// n counts down over the entries of the type, so n = 2 selects the third match. For any type, n is
// the index itself once it passes the bound check.
bool ActionStore::Find(int32_t type, uint32_t n, uint32_t* index) const {
    if (n >= loaded_.size() || type == -1) return false;
    if (type == ACTION_NONE) {
        *index = n;
        return true;
    }
    for (uint32_t i = 0; i < loaded_.size(); ++i) {
        if (loaded_[i].action.type != type) continue;
        if (n-- == 0) {
            *index = i;
            return true;
        }
    }
    return false;
}

// The name is built from the stored units up to their first zero.
bool ActionStore::Get(int32_t type, uint32_t n, Action* action, std::u16string* name) const {
    uint32_t index;
    if ((!action && !name) || !Find(type, n, &index)) return false;
    const StoreEntry& entry = loaded_[index];
    if (action) *action = entry.action;
    if (name) *name = entry.name;
    return true;
}

// The name is cut to 111 units and compared over all 112 units of the zero-padded array, so u"ab"
// does not match u"abc". Only loaded_ is searched, so putting a new name twice before a reload
// adds it twice. The answer is always true.
bool ActionStore::Put(const Action& action, std::u16string_view name) {
    StoreEntry entry;
    const size_t n = std::min(name.size(), kStoreNameUnits - 1);
    std::copy_n(name.begin(), n, entry.name);
    for (StoreEntry& old : loaded_) {
        if (old.action.type == action.type &&
            std::equal(old.name, old.name + kStoreNameUnits, entry.name)) {
            old.action = action;
            dirty_ = true;
            return true;
        }
    }
    entry.action = action;
    added_.push_back(std::move(entry));
    return true;
}

// n is resolved as in Find, so Remove(0, 3) erases the fourth loaded entry of any type.
bool ActionStore::Remove(int32_t type, uint32_t n) {
    uint32_t index;
    if (!Find(type, n, &index)) return false;
    loaded_.erase(loaded_.begin() + index);
    dirty_ = true;
    return true;
}
