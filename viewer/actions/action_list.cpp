/*
 * Manages the memory an Action owns and the ActionList built from Actions. An Action holds its
 * type and a new[] copy of its parameter block. For Write Text the block also carries, as raw
 * bytes, a pointer to a separately owned new[] text, so copying, moving and clearing handle that
 * pointer by hand. ActionList keeps a cursor: Append drops the entries after it before adding a
 * slot. The history helpers treat entry 0 apart, and the Open helpers build a block and record it
 * through Append.
 */
#include "viewer/actions/action_list.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "viewer/actions/action_blocks.h"
#include "viewer/actions/le_bytes.h"

namespace {

// The pointer lies inside a byte array with no alignment promised, so it is moved with memcpy
// rather than through a cast.
char16_t* ReadTextPointer(const uint8_t* block) {
    char16_t* text;
    std::memcpy(&text, block + kWriteTextPointerOffset, sizeof text);
    return text;
}

void WriteTextPointer(uint8_t* block, char16_t* text) {
    std::memcpy(block + kWriteTextPointerOffset, &text, sizeof text);
}

} // namespace

// A null or empty text gives false with *copy null. Otherwise the terminator is copied too, so
// u"hi" allocates 3 units. False for a non-empty text means the allocation failed.
bool DuplicateWideString(char16_t** copy, const char16_t* text) {
    *copy = nullptr;
    if (!text || !*text) return false;
    const size_t n = std::char_traits<char16_t>::length(text) + 1;
    *copy = new (std::nothrow) char16_t[n];
    if (!*copy) return false;
    std::memcpy(*copy, text, n * sizeof(char16_t));
    return true;
}

const char16_t* ActionText(const Action& action) {
    if (action.type != ACTION_WRITE_TEXT || !action.block) return nullptr;
    return ReadTextPointer(action.block);
}

// Takes ownership of text in every case. An action that cannot hold text frees it at once, and an
// existing text is freed before the new pointer is stored.
void SetActionText(Action& action, char16_t* text) {
    if (action.type != ACTION_WRITE_TEXT || !action.block) {
        delete[] text;
        return;
    }
    delete[] ReadTextPointer(action.block);
    WriteTextPointer(action.block, text);
}

// Copying goes through Set, which duplicates the Write Text text so each Action frees only its
// own.
Action::Action(const Action& other) {
    if (other.block)
        Set(other.type, other.block);
    else
        type = other.type;
}

Action& Action::operator=(const Action& other) {
    if (this != &other) {
        if (other.block)
            Assign(other.type, other.block);
        else {
            Clear();
            type = other.type;
        }
    }
    return *this;
}

// The block, text pointer included, moves to the new owner, and the source is left as a cleared
// action (type -1, no block). Only one Action then frees it.
Action::Action(Action&& other) noexcept
    : type(std::exchange(other.type, -1)), block(std::exchange(other.block, nullptr)) {}

Action& Action::operator=(Action&& other) noexcept {
    if (this != &other) {
        Clear();
        type = std::exchange(other.type, -1);
        block = std::exchange(other.block, nullptr);
    }
    return *this;
}

// The text is freed before the block, because its pointer is read from the block.
void Action::Clear() {
    if (block && type == ACTION_WRITE_TEXT) delete[] ReadTextPointer(block);
    delete[] block;
    block = nullptr;
    type = -1;
}

// The size comes from the new type. A blockless type succeeds without a source, while a sized type
// with a null source fails and keeps no block. For Write Text the copied pointer is swapped for a
// private duplicate, and a null or empty text leaves it null instead of failing.
bool Action::Set(int32_t newType, const void* source) {
    Clear();
    type = newType;
    const uint32_t size = ParamSize();
    if (size == 0 || !source) return size == 0;
    auto* own = new (std::nothrow) uint8_t[size];
    if (!own) return false;
    std::memcpy(own, source, size);
    if (type == ACTION_WRITE_TEXT) {
        const char16_t* given = ReadTextPointer(own);
        char16_t* text = nullptr;
        if (!DuplicateWideString(&text, given) && given && *given) {
            delete[] own;
            return false;
        }
        WriteTextPointer(own, text);
    }
    block = own;
    return true;
}

bool Action::Assign(int32_t newType, const void* source) {
    return Set(newType, source);
}

// shrink_to_fit releases the storage as well. A cursor of -1 means the list has none.
void ActionList::Clear() {
    items.clear();
    items.shrink_to_fit();
    name.clear();
    cursor = -1;
}

Action* ActionList::At(uint32_t index) {
    return index < Count() ? &items[index] : nullptr;
}

// With a cursor, entries after it are dropped and the cursor moves onto the new slot: 5 items with
// cursor 2 keep 3, and the new slot becomes index 3 with cursor 3. Without a cursor, the slot is
// added at the end. The slot is a blockless NONE action.
bool ActionList::Append() {
    // Make room first, so that a failure leaves the list as it was.
    size_t kept = items.size();
    if (cursor != -1 && static_cast<uint32_t>(cursor) < items.size())
        kept = static_cast<size_t>(cursor) + 1;
    try {
        items.reserve(kept + 1);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (cursor != -1) {
        while (items.size() > kept)
            Remove(Count() - 1);
        ++cursor;
    }
    Action slot;
    slot.type = ACTION_NONE;
    items.push_back(std::move(slot));
    return true;
}

// A source without a block gives a slot of the same type with no block.
bool ActionList::AppendCopy(const Action& action) {
    if (!Append()) return false;
    Action& last = items.back();
    if (action.block) return last.Assign(action.type, action.block);
    last.Clear();
    last.type = action.type;
    return true;
}

// Removing the only item clears the whole list, its name and cursor included.
bool ActionList::Remove(uint32_t index) {
    if (index >= Count()) return false;
    if (Count() == 1) {
        Clear();
        return true;
    }
    items.erase(items.begin() + index);
    if (static_cast<uint32_t>(cursor) >= Count()) cursor = static_cast<int32_t>(Count()) - 1;
    return true;
}

// to is the index in the resulting list, so moving 0 to 2 in [a, b, c, d] gives [b, c, a, d]. The
// cursor stays as it was.
bool ActionList::Move(uint32_t from, uint32_t to) {
    if (from >= Count() || to >= Count() || from == to) return false;
    Action moved = std::move(items[from]);
    items.erase(items.begin() + from);
    items.insert(items.begin() + to, std::move(moved));
    return true;
}

// Keeps only entry 0 and puts the cursor on it. An empty history is left untouched.
void ResetHistory(ActionList& history) {
    if (history.items.empty()) return;
    history.items.resize(1);
    history.cursor = 0;
}

// Entry 0 of the history is skipped. The favourites get copies of the rest, or end empty if any
// copy fails.
bool CopyHistoryTo(const ActionList& history, ActionList& favorites) {
    favorites.Clear();
    for (uint32_t i = 1; i < history.Count(); ++i)
        if (!favorites.AppendCopy(history.items[i])) {
            favorites.Clear();
            return false;
        }
    return true;
}

// A cursor above Count() reads as 0. Because -1 converts to the largest unsigned value, a history
// that is not empty also reports -1 as 0.
int32_t GetHistoryCursor(const ActionList& history) {
    if (!history.items.empty() && static_cast<uint32_t>(history.cursor) > history.Count()) return 0;
    return history.cursor;
}

// Out-of-range indexes, negative ones included, go to the last entry, so an empty history gets -1.
void SetHistoryCursor(ActionList& history, int32_t index) {
    history.cursor = static_cast<uint32_t>(index) < history.Count()
                         ? index
                         : static_cast<int32_t>(history.Count()) - 1;
}

// The source word fills the first 4 bytes, and the rest of the block is its field. A file gives a
// path through EncodePathField, and an acquired image gives its source's name, cut so that the
// field's last byte is never written. Other sources leave the field as constructed.
OpenBlock MakeOpenBlock(OpenSource source, std::u16string_view path, std::string_view sourceName) {
    OpenBlock block;
    PutI32(block.bytes, source);
    uint8_t* field = block.bytes + 4;
    constexpr size_t kFieldBytes = kOpenBlockBytes - 4;
    if (source == OPEN_FROM_FILE) {
        EncodePathField(path, field);
    } else if (source == OPEN_ACQUIRED) {
        const size_t n = std::min(sourceName.size(), kFieldBytes - 1);
        std::memcpy(field, sourceName.data(), n);
    }
    return block;
}

// Append drops entries after the cursor and moves the cursor onto the new slot. The Open block is
// then copied into that slot.
bool PushHistoryOpen(ActionList& history, const OpenBlock& block) {
    if (!history.Append()) return false;
    return history.items.back().Assign(ACTION_OPEN, block.bytes);
}
