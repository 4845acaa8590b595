/*
 * Keeps the List window's folder entries and answers questions about them. It tracks selection and
 * the current entry, paging and going to an entry, sorting and shuffling, and removal. It also
 * case-folds names so that entries sort together. Thumbnail pixels are published by one thread and
 * read by others through atomic references to each entry's fields. Each removal frees the
 * thumbnails of the entries that go and then sets a current entry again, so that `current` and the
 * isCurrent flags stay in step.
 */
#include "viewer/logic/folder_list.h"

#include <algorithm>
#include <atomic>
#include <random>

#include "imglib/format_id.h"
#include "imglib/image.h"

// Width and height take 10 bits each and the stride the top 12. For example, 200 x 150 with stride
// 600 packs as 200 | 150 << 10 | 600 << 20. Sides above 1023 keep only their low 10 bits, and
// stride bits past the 32nd fall off.
uint32_t PackThumbState(uint32_t width, uint32_t height, uint32_t stride) {
    return (width & 0x3FF) | (height & 0x3FF) << 10 | stride << 20;
}

ThumbGeometry UnpackThumbState(uint32_t state) {
    // States up to kThumbClaimed carry no geometry and unpack as all zeros.
    if (state <= kThumbClaimed) return {0, 0, 0};
    return {state & 0x3FF, (state >> 10) & 0x3FF, state >> 20};
}

void PublishThumbnail(FileEntry& entry, uint8_t* pixels, uint32_t state) {
    // The state is stored before the pixels are released, so a reader whose acquire load sees the
    // pixels also sees their geometry.
    std::atomic_ref<uint32_t>(entry.thumbState).store(state, std::memory_order_relaxed);
    std::atomic_ref<uint8_t*>(entry.thumbPixels).store(pixels, std::memory_order_release);
}

const uint8_t* LoadedThumbnail(const FileEntry& entry) {
    return std::atomic_ref<uint8_t* const>(entry.thumbPixels).load(std::memory_order_acquire);
}

bool SetEntryName(FileEntry& entry, std::u16string_view name) {
    // The name must leave at least one unit free for the terminating NUL.
    if (name.size() >= kEntryNameUnits) return false;
    std::copy(name.begin(), name.end(), entry.name);
    // Zeroing the rest keeps no trace of a longer name that was there before.
    std::fill(entry.name + name.size(), entry.name + kEntryNameUnits, u'\0');
    return true;
}

std::u16string_view EntryName(const FileEntry& entry) {
    // The view ends at the first NUL, so it never includes the zero padding.
    return std::u16string_view(entry.name);
}

char16_t FoldCase(char16_t c) {
    // Letters in these ranges map to a lower case 32 above them; for example, 0x41 becomes 0x61
    // and 0x410 becomes 0x430.
    if (c < 0x80) return (c >= u'A' && c <= u'Z') ? c + 32 : c;
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3AB && c != 0x3A2) ||
        (c >= 0x410 && c <= 0x42F))
        return c + 32;
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    // Greek with tonos, and the final sigma, which a file system's upper
    // case makes the same name as the other sigma.
    if (c == 0x386) return 0x3AC;
    if (c >= 0x388 && c <= 0x38A) return c + 37;
    if (c == 0x38C) return 0x3CC;
    if (c == 0x38E || c == 0x38F) return c + 63;
    if (c == 0x3C2) return 0x3C3;
    if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149 &&
        c != 0x17F) {
        // Pairs alternate: even upper in 0x100-0x137 and 0x14A-0x177, odd
        // upper in 0x139-0x148 and 0x179-0x17E; 0x178 is Y with diaeresis.
        if (c == 0x178) return 0xFF;
        // For example, 0x100 (even, in an even-upper range) becomes 0x101, while 0x101 is returned
        // unchanged.
        const bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        if (oddUpper ? (c & 1) : !(c & 1)) return c + 1;
    }
    return c;
}

int CompareNamesNoCase(std::u16string_view a, std::u16string_view b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // The first unit that differs after folding decides the order, so "ab" and "AB" compare
        // equal.
        const int d = int(FoldCase(a[i])) - int(FoldCase(b[i]));
        if (d != 0) return d;
    }
    // When one name is a prefix of the other, the shorter sorts first: "a" before "ab" gives -1.
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

void FreeThumbnails(FolderList& list) {
    for (FileEntry& e : list.entries) {
        ILFree(e.thumbPixels);
        e.thumbPixels = nullptr;
        // A zero state reads back as having no geometry, so a later load of this entry starts
        // over.
        e.thumbState = 0;
    }
}

void ClearFolderList(FolderList& list) {
    FreeThumbnails(list);
    list.entries.clear();
    // Releases the vector's memory as well as its elements.
    list.entries.shrink_to_fit();
    list.folder.clear();
    list.current = -1;
}

int32_t CountSelectedEntries(const FolderList& list) {
    return static_cast<int32_t>(std::count_if(list.entries.begin(), list.entries.end(),
                                              [](const FileEntry& e) { return e.isSelected; }));
}

int32_t NextSelectedEntry(const FolderList& list, int32_t from) {
    const int32_t count = static_cast<int32_t>(list.entries.size());
    // A negative start counts from 0, and -1 means no selected entry is left. Callers loop from 0,
    // then i + 1, until -1.
    for (int32_t i = std::max(from, 0); i < count; ++i)
        if (list.entries[i].isSelected) return i;
    return -1;
}

bool IsCurrentEntrySelected(const FolderList& list) {
    return list.current >= 0 && list.current < static_cast<int32_t>(list.entries.size()) &&
           list.entries[list.current].isSelected;
}

std::u16string EntryPath(const FolderList& list, int32_t index) {
    // No separator is inserted, so list.folder is expected to end with one.
    return list.folder + std::u16string(EntryName(list.entries[index]));
}

void ChangeSelection(FolderList& list, Selection change) {
    for (FileEntry& e : list.entries)
        e.isSelected = change == Selection::All ? 1 : change == Selection::None ? 0 : !e.isSelected;
}

void SelectFormat(FolderList& list, int32_t formatId) {
    for (FileEntry& e : list.entries)
        e.isSelected = e.formatId == static_cast<int32_t>(formatId & IL_FORMAT_ROW_MASK);
}

void SetCurrentEntry(FolderList& list, int32_t index) {
    const int32_t count = static_cast<int32_t>(list.entries.size());
    // The old current entry loses its flag first, so at most one entry is flagged.
    if (list.current >= 0 && list.current < count) list.entries[list.current].isCurrent = 0;
    // An out-of-range index leaves no current entry.
    if (index < 0 || index >= count) {
        list.current = -1;
        return;
    }
    list.entries[index].isCurrent = 1;
    list.current = index;
}

int32_t PageTarget(const FolderList& list, PageStep step) {
    const int32_t count = static_cast<int32_t>(list.entries.size());
    const int32_t c = list.current;
    switch (step) {
        case PageStep::Next:
            if (count < 2) return -1;
            // Next wraps from the last entry to the first and starts at 0 when nothing is current.
            // With 5 entries and current 4, it returns 0.
            return c < 0 || c + 1 >= count ? 0 : c + 1;
        case PageStep::Previous:
            if (count < 2) return -1;
            // Previous wraps from the first entry to the last. With 5 entries and current 0, it
            // returns 4.
            return c <= 0 ? count - 1 : c - 1;
        case PageStep::First:
            // -1 means there is no move: the list is empty or the current entry is already the
            // target.
            return count == 0 || c == 0 ? -1 : 0;
        case PageStep::Last:
            return count == 0 || c == count - 1 ? -1 : count - 1;
    }
    return -1;
}

int32_t GoToTarget(const FolderList& list, int32_t index) {
    const int32_t count = static_cast<int32_t>(list.entries.size());
    // -1 for an index outside the list or one that is already current.
    return index < 0 || index >= count || index == list.current ? -1 : index;
}

namespace {

template <typename Key>
bool ByKeyThenName(const FileEntry& a, const FileEntry& b, Key key) {
    const auto ka = key(a), kb = key(b);
    // Equal keys fall back to the case-folded name, so entries with the same size, date or format
    // end in name order.
    if (ka != kb) return ka < kb;
    return CompareNamesNoCase(EntryName(a), EntryName(b)) < 0;
}

template <typename Key>
void SortBy(std::vector<FileEntry>& entries, bool descending, Key key) {
    std::stable_sort(entries.begin(), entries.end(), [&](const FileEntry& a, const FileEntry& b) {
        // Swapping the arguments reverses the name tie-break as well as the key.
        return descending ? ByKeyThenName(b, a, key) : ByKeyThenName(a, b, key);
    });
}

void Shuffle(std::vector<FileEntry>& entries, const std::function<bool(uint32_t&)>& draw) {
    const size_t count = entries.size();
    // This is a Fisher–Yates pass: each position swaps with itself or a later entry.
    for (size_t i = 0; i + 1 < count; ++i) {
        uint32_t u;
        // A failed draw leaves this position as it is and moves on.
        if (!draw(u)) continue;
        const uint32_t span = static_cast<uint32_t>(count - i);
        // Dividing by 0xFFFFFFFF / span + 1 maps u into 0 to span - 1. With span 3 the divisor is
        // 1431655766, so even u = 0xFFFFFFFF gives 2.
        const size_t j = i + u / (0xFFFFFFFFu / span + 1);
        std::swap(entries[i], entries[j]);
    }
}

} // namespace

void SortEntries(FolderList& list, int32_t key, const std::function<bool(uint32_t&)>& draw) {
    std::vector<FileEntry>& e = list.entries;
    if (e.size() >= 2) {
        const bool descending = key < 0;
        // The key's sign gives the direction and its magnitude the field; an unknown key leaves
        // the order unchanged.
        switch (descending ? -key : key) {
            case kSortName:
                // A constant key leaves only the name tie-break to decide the order.
                SortBy(e, descending, [](const FileEntry&) { return 0; });
                break;
            case kSortFileSize:
                SortBy(e, descending, [](const FileEntry& f) { return f.size; });
                break;
            case kSortImageSize:
                // 64-bit: a product of two 32-bit sides must not wrap.
                SortBy(e, descending,
                       [](const FileEntry& f) { return uint64_t(f.width) * f.height; });
                break;
            case kSortCreated:
                SortBy(e, descending, [](const FileEntry& f) { return f.created; });
                break;
            case kSortModified:
                SortBy(e, descending, [](const FileEntry& f) { return f.modified; });
                break;
            case kSortFormat:
                SortBy(e, descending, [](const FileEntry& f) { return f.formatId; });
                break;
            case kSortShuffle:
                // A shuffle has no descending form, so a negative shuffle key changes nothing.
                if (!descending) Shuffle(e, draw);
                break;
            default:
                break;
        }
    }
    // Sorting moved the entries, so the current index is found again from the isCurrent flag.
    const auto flagged =
        std::find_if(e.begin(), e.end(), [](const FileEntry& f) { return f.isCurrent != 0; });
    list.current = flagged == e.end() ? -1 : static_cast<int32_t>(flagged - e.begin());
}

int32_t FindEntry(const FolderList& list, std::u16string_view name) {
    // Returns the first exact, case-sensitive match.
    for (size_t i = 0; i < list.entries.size(); ++i)
        if (EntryName(list.entries[i]) == name) return static_cast<int32_t>(i);
    return -1;
}

int32_t TakeSavedEntry(FolderList& list, std::u16string_view name, bool& added) {
    added = false;
    int32_t index = FindEntry(list, name);
    if (index < 0) {
        FileEntry entry;
        // -1 when the name does not fit an entry; nothing is added in that case.
        if (!SetEntryName(entry, name)) return -1;
        list.entries.push_back(entry);
        index = static_cast<int32_t>(list.entries.size() - 1);
        added = true;
    }
    FileEntry& e = list.entries[index];
    // The saved file's old thumbnail is dropped, whether the entry is reused or new.
    ILFree(e.thumbPixels);
    e.thumbPixels = nullptr;
    e.thumbState = 0;
    e.isLink = 0;
    return index;
}

int RemoveSelectedEntries(FolderList& list) {
    std::vector<FileEntry> kept;
    int32_t removedBefore = 0;
    bool currentRemoved = false;
    for (size_t i = 0; i < list.entries.size(); ++i) {
        FileEntry& e = list.entries[i];
        if (!e.isSelected) {
            kept.push_back(e);
            continue;
        }
        ILFree(e.thumbPixels);
        e.thumbPixels = nullptr;
        // Counting the removed entries before the current one gives the current entry's new index.
        if (static_cast<int32_t>(i) < list.current) ++removedBefore;
        if (static_cast<int32_t>(i) == list.current) currentRemoved = true;
    }
    // When nothing is kept, the list is cleared, including its folder, and 0 is returned.
    if (kept.empty()) {
        list.entries.clear();
        ClearFolderList(list);
        return 0;
    }
    list.entries = std::move(kept);
    if (list.current < 0) return 1;
    // The index is clamped to the last entry. Example: 5 entries, current 3, entries 1 and 3
    // selected. That gives removedBefore 1, index 2, the entry that was at 4, and a return of -1.
    const int32_t index =
        std::min(list.current - removedBefore, static_cast<int32_t>(list.entries.size()) - 1);
    list.current = -1;
    for (FileEntry& e : list.entries)
        e.isCurrent = 0;
    SetCurrentEntry(list, index);
    // Returns -1 when the current entry itself was removed and 1 when it stayed.
    return currentRemoved ? -1 : 1;
}

bool RemoveCurrentEntry(FolderList& list) {
    const int32_t c = list.current;
    // With no valid current entry nothing is removed; the result only says whether entries remain.
    if (c < 0 || c >= static_cast<int32_t>(list.entries.size())) return !list.entries.empty();
    ILFree(list.entries[c].thumbPixels);
    list.entries.erase(list.entries.begin() + c);
    list.current = -1;
    if (list.entries.empty()) {
        ClearFolderList(list);
        return false;
    }
    // The next entry takes the place of the removed one; after the last entry is removed, the new
    // last one becomes current.
    SetCurrentEntry(list, std::min(c, static_cast<int32_t>(list.entries.size()) - 1));
    return true;
}

bool DrawShuffleNumber(uint32_t& value) {
    static std::random_device device;
    // The device is made once and kept for later draws; this function always reports success.
    value = device();
    return true;
}
