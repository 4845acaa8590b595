/*
 * Exercises the folder list logic: building lists of file entries, sorting and shuffling them,
 * paging from the current entry, selecting, removing and saving, and the row, scroll and title
 * arithmetic of the list view. Each test builds a FolderList through MakeList, which sets the
 * folder, the names and the header fields and flags one current entry. Results are read back
 * through Names. Sorting and removal must keep list.current on the same flagged entry, so most
 * tests check both the order and the current index.
 */
#include "viewer/logic/folder_list.h"

#include <gtest/gtest.h>

#include <set>

#include "imglib/image.h"
#include "viewer/logic/list_layout.h"

namespace {

// One entry's data for MakeList. Fields left out stay zero, and a format of 0 marks the header as
// unread.
struct Spec {
    const char16_t* name;
    uint64_t size = 0;
    uint32_t width = 0, height = 0;
    int64_t modified = 0;
    int32_t format = 0;
};

// current is an index into specs, or -1 for no current entry; SetCurrentEntry runs after every
// entry is pushed, so the index refers to a filled list.
FolderList MakeList(std::initializer_list<Spec> specs, int current = -1) {
    FolderList list;
    list.folder = u"C:\\Pictures\\";
    for (const Spec& s : specs) {
        FileEntry e;
        SetEntryName(e, s.name);
        e.size = s.size;
        e.width = s.width;
        e.height = s.height;
        e.modified = s.modified;
        e.formatId = s.format;
        // Only a nonzero format counts as read header info, which is why d.tif with format 0 sorts
        // first by format.
        e.infoRead = s.format != 0;
        list.entries.push_back(e);
    }
    SetCurrentEntry(list, current);
    return list;
}

// Each name is followed by one space, so expected strings end in a space and an empty list gives
// an empty string.
std::u16string Names(const FolderList& list) {
    std::u16string out;
    for (const FileEntry& e : list.entries) {
        out += EntryName(e);
        out += u' ';
    }
    return out;
}

// A random draw that always fails. The non-shuffle sorts below get it and still give fixed orders,
// and a shuffle given it leaves the order as it is.
bool NoDraw(uint32_t&) {
    return false;
}

// Folding reaches past ASCII: Latin-1 Ä/ä, Cyrillic Ж/ж and Latin Ā/ā compare equal, and a proper
// prefix sorts first.
TEST(FolderList, NamesCompareIgnoringCase) {
    EXPECT_EQ(CompareNamesNoCase(u"Photo.JPG", u"photo.jpg"), 0);
    EXPECT_LT(CompareNamesNoCase(u"apple", u"Banana"), 0);
    EXPECT_LT(CompareNamesNoCase(u"a", u"ab"), 0);
    EXPECT_EQ(CompareNamesNoCase(u"\u00C4RGER", u"\u00E4rger"), 0);
    EXPECT_EQ(CompareNamesNoCase(u"\u0416\u0100", u"\u0436\u0101"), 0);
    // '_' lies between the upper and lower case letters: folding to lower
    // case puts it before every letter.
    EXPECT_GT(CompareNamesNoCase(u"B", u"_"), 0);
}

// A negative key sorts the same field descending. Ties fall back to the name in the key's own
// direction: a.png (3x2) and d.tif (2x3) both have 6 pixels, so a comes first ascending and last
// descending. An unknown key such as 12345 gives the ascending image size order.
TEST(FolderList, SortKeysWithTiesByNameInTheKeysDirection) {
    struct Case {
        int32_t key;
        const char16_t* want;
    } cases[] = {
        {kSortName, u"a.png B.jpg c.gif d.tif "},
        {-kSortName, u"d.tif c.gif B.jpg a.png "},
        {kSortFileSize, u"c.gif a.png B.jpg d.tif "},
        {-kSortFileSize, u"d.tif B.jpg a.png c.gif "},
        // a and d both have 2x3 (d) = 6 = 3x2 (a) pixels.
        {kSortImageSize, u"c.gif a.png d.tif B.jpg "},
        {-kSortImageSize, u"B.jpg d.tif a.png c.gif "},
        {kSortModified, u"B.jpg d.tif a.png c.gif "},
        // An unread header (format 0) comes first ascending.
        {kSortFormat, u"d.tif B.jpg c.gif a.png "},
        {-kSortFormat, u"a.png c.gif B.jpg d.tif "},
        {12345, u"c.gif a.png d.tif B.jpg "},
    };
    // Each case starts from the same unsorted list with a.png current at index 1; after sorting,
    // list.current must still point at a.png wherever it moved.
    for (const Case& c : cases) {
        // Modified times include negatives (-100 for B.jpg, -7 for d.tif), so ascending puts them
        // before 200 and 300, which shows a signed comparison.
        FolderList list = MakeList({{u"c.gif", 10, 1, 1, 300, 0x30},
                                    {u"a.png", 20, 3, 2, 200, 0x50},
                                    {u"d.tif", 5000, 2, 3, -7, 0},
                                    {u"B.jpg", 30, 70000, 70000, -100, 0x10}},
                                   1);
        SortEntries(list, c.key, NoDraw);
        EXPECT_EQ(Names(list), c.want) << c.key;
        ASSERT_GE(list.current, 0);
        EXPECT_EQ(EntryName(list.entries[list.current]), u"a.png") << c.key;
    }
}

// With every draw at 0xFFFFFFFF each position in turn swaps with the last: 0 1 2 3 4 becomes 4 1 2
// 3 0, then 4 0 2 3 1, then 4 0 1 3 2, then 4 0 1 2 3, which carries the current entry "2" from
// index 2 to 3.
TEST(FolderList, ShuffleDrawsAPermutationAndSkipsFailedDraws) {
    FolderList list = MakeList({{u"0"}, {u"1"}, {u"2"}, {u"3"}, {u"4"}}, 2);
    // Always the largest number: each position swaps with the last.
    SortEntries(list, kSortShuffle, [](uint32_t& u) {
        u = 0xFFFFFFFF;
        return true;
    });
    EXPECT_EQ(Names(list), u"4 0 1 2 3 ");
    EXPECT_EQ(list.current, 3);
    SortEntries(list, kSortShuffle, NoDraw);
    EXPECT_EQ(Names(list), u"4 0 1 2 3 ");
    // The negated shuffle key leaves the order unchanged, even with the draw that moved entries
    // above.
    SortEntries(list, -kSortShuffle, [](uint32_t& u) {
        u = 0xFFFFFFFF;
        return true;
    });
    EXPECT_EQ(Names(list), u"4 0 1 2 3 ");
}

// MakeList with current -1 flags no entry, and sorting keeps current at -1 rather than picking
// one.
TEST(FolderList, CurrentEntryIsNoneWhenNoEntryIsFlagged) {
    FolderList list = MakeList({{u"b"}, {u"a"}});
    SortEntries(list, kSortName, NoDraw);
    EXPECT_EQ(list.current, -1);
}

// PageTarget returns the index to move to, or -1 when the step would land on the current entry:
// Last from index 2 of three is -1, Next wraps to 0, and Previous from 0 wraps to 2.
TEST(FolderList, PagingWrapsAndRefusesWhatDoesNotMove) {
    FolderList three = MakeList({{u"a"}, {u"b"}, {u"c"}}, 2);
    EXPECT_EQ(PageTarget(three, PageStep::Next), 0);
    EXPECT_EQ(PageTarget(three, PageStep::Previous), 1);
    EXPECT_EQ(PageTarget(three, PageStep::Last), -1);
    EXPECT_EQ(PageTarget(three, PageStep::First), 0);
    SetCurrentEntry(three, 0);
    EXPECT_EQ(PageTarget(three, PageStep::Previous), 2);
    EXPECT_EQ(PageTarget(three, PageStep::First), -1);
    // Setting a new current entry clears the flag on the previous one.
    EXPECT_EQ(three.entries[2].isCurrent, 0);
    // GoToTarget refuses the current index and any index past the end.
    EXPECT_EQ(GoToTarget(three, 0), -1);
    EXPECT_EQ(GoToTarget(three, 3), -1);
    EXPECT_EQ(GoToTarget(three, 1), 1);
    // With no current entry (the shown file left the list) next is the first.
    SetCurrentEntry(three, -1);
    EXPECT_EQ(PageTarget(three, PageStep::Next), 0);
    EXPECT_EQ(PageTarget(three, PageStep::Previous), 2);

    // With one entry both wrapping steps land back on it, so both are refused; an empty list has
    // no target at all.
    FolderList one = MakeList({{u"a"}}, 0);
    EXPECT_EQ(PageTarget(one, PageStep::Next), -1);
    EXPECT_EQ(PageTarget(one, PageStep::Previous), -1);
    EXPECT_EQ(PageTarget(FolderList{}, PageStep::First), -1);
}

// NextSelectedEntry returns the first selected index at or after its start, or -1 when none is
// left. EntryPath joins the folder, which keeps its trailing backslash, with the name. FindEntry
// matches case-sensitively.
TEST(FolderList, SelectionQueries) {
    FolderList list = MakeList({{u"a"}, {u"b"}, {u"c"}, {u"d"}}, 1);
    list.entries[1].isSelected = list.entries[3].isSelected = 1;
    EXPECT_EQ(CountSelectedEntries(list), 2);
    EXPECT_EQ(NextSelectedEntry(list, 0), 1);
    EXPECT_EQ(NextSelectedEntry(list, 2), 3);
    EXPECT_EQ(NextSelectedEntry(list, 4), -1);
    EXPECT_TRUE(IsCurrentEntrySelected(list));
    EXPECT_EQ(EntryPath(list, 2), u"C:\\Pictures\\c");
    EXPECT_EQ(FindEntry(list, u"c"), 2);
    EXPECT_EQ(FindEntry(list, u"C"), -1);
}

// The selected entries' paths, each ended by a NUL.
std::u16string SelectedPaths(const FolderList& list) {
    // Each search restarts one past the last hit and the walk stops at -1; each path is followed
    // by one NUL unit.
    std::u16string paths;
    for (int32_t i = NextSelectedEntry(list, 0); i >= 0; i = NextSelectedEntry(list, i + 1))
        paths += EntryPath(list, i) + u'\0';
    return paths;
}

// SelectFormat replaces the whole selection with the entries of one format, ignoring the variant
// bits: 0x123 picks both 0x120 entries, b.jpg loses its earlier selection, and the unread d.tif is
// not picked.
TEST(FolderList, SelectMenu) {
    Spec png{u"a.png"}, jpeg{u"b.jpg"}, png2{u"c.png"};
    png.format = png2.format = 0x120;
    jpeg.format = 0x30;
    FolderList list = MakeList({png, jpeg, png2, {u"d.tif"}});
    EXPECT_TRUE(SelectedPaths(list).empty());

    list.entries[1].isSelected = 1;
    SelectFormat(list, 0x123); // variant bits do not count; b.jpg is deselected
    const auto paths = [](std::u16string a, std::u16string b) {
        return u"C:\\Pictures\\" + a + u'\0' + u"C:\\Pictures\\" + b + u'\0';
    };
    EXPECT_EQ(SelectedPaths(list), paths(u"a.png", u"c.png"));

    // Invert flips every entry, so the two unselected ones, b.jpg and d.tif, become the selection.
    ChangeSelection(list, Selection::Invert);
    EXPECT_EQ(SelectedPaths(list), paths(u"b.jpg", u"d.tif"));
    ChangeSelection(list, Selection::All);
    EXPECT_EQ(CountSelectedEntries(list), 4);
    ChangeSelection(list, Selection::None);
    EXPECT_EQ(CountSelectedEntries(list), 0);
}

// The result is -1 when the current entry was removed and entries remain, 0 when the list ends
// empty, and 1 in both cases where the current entry survived. A removed current entry passes to
// its follower, or to the new last entry when it was last. A surviving one moves down by the
// number of removed entries before it, as d moves from 3 to 1.
TEST(FolderList, RemovingSelectedEntriesMovesTheCurrentEntry) {
    struct Case {
        std::vector<int> selected;
        int current;
        int result;
        const char16_t* names;
        int newCurrent;
    } cases[] = {
        {{1}, 1, -1, u"a c d ", 1}, // the follower becomes current
        {{3}, 3, -1, u"a b c ", 2}, // the last removed: the new last
        {{0, 1}, 3, 1, u"c d ", 1}, // indices before the current shift
        {{2}, 0, 1, u"a b d ", 0},  {{0, 1, 2, 3}, 2, 0, u"", -1},
    };
    for (const Case& c : cases) {
        FolderList list = MakeList({{u"a"}, {u"b"}, {u"c"}, {u"d"}}, c.current);
        for (int i : c.selected) {
            list.entries[i].isSelected = 1;
            // The list takes over these buffers along with their entries; the test never frees
            // them.
            list.entries[i].thumbPixels = static_cast<uint8_t*>(ILAlloc(nullptr, 16));
        }
        EXPECT_EQ(RemoveSelectedEntries(list), c.result);
        EXPECT_EQ(Names(list), c.names);
        EXPECT_EQ(list.current, c.newCurrent);
        // At most one entry may carry the current flag: exactly one while current is set, none at
        // -1.
        int flagged = 0;
        for (const FileEntry& e : list.entries)
            flagged += e.isCurrent;
        EXPECT_EQ(flagged, c.newCurrent >= 0 ? 1 : 0);
        // Emptying the list also clears the folder.
        if (c.result == 0) {
            EXPECT_TRUE(list.folder.empty());
        }
    }
}

TEST(FolderList, RemovingTheCurrentEntry) {
    FolderList list = MakeList({{u"a"}, {u"b"}}, 1);
    // RemoveCurrentEntry reports whether entries remain: removing b leaves a current at 0, and
    // removing a empties the list and resets current to -1.
    EXPECT_TRUE(RemoveCurrentEntry(list));
    EXPECT_EQ(Names(list), u"a ");
    EXPECT_EQ(list.current, 0);
    EXPECT_FALSE(RemoveCurrentEntry(list));
    EXPECT_TRUE(list.entries.empty());
    EXPECT_EQ(list.current, -1);
}

TEST(FolderList, SavedFileRefreshesItsEntryOrJoinsSortedByName) {
    FolderList list = MakeList({{u"a.png"}, {u"c.png"}, {u"e.png"}}, 1);
    bool added = true;
    // Saving over the shown file refreshes it: its thumbnail goes, it stays
    // current.
    list.entries[1].thumbPixels = static_cast<uint8_t*>(ILAlloc(nullptr, 16));
    list.entries[1].thumbState = PackThumbState(2, 2, 8);
    list.entries[1].isLink = 1;
    // TakeSavedEntry returns the index of the entry for the saved name and sets added only when it
    // had to append one. A match resets the cached thumbnail, its state and the link flag.
    EXPECT_EQ(TakeSavedEntry(list, u"c.png", added), 1);
    EXPECT_FALSE(added);
    EXPECT_EQ(list.entries[1].thumbPixels, nullptr);
    EXPECT_EQ(list.entries[1].thumbState, 0u);
    EXPECT_EQ(list.entries[1].isLink, 0);
    // A new name joins at the end, then sorts into place; the current entry
    // stays the shown file.
    EXPECT_EQ(TakeSavedEntry(list, u"b.png", added), 3);
    EXPECT_TRUE(added);
    SortEntries(list, kSortName, NoDraw);
    EXPECT_EQ(Names(list), u"a.png b.png c.png e.png ");
    EXPECT_EQ(list.current, 2);
    // A name too long for an entry is not listed.
    EXPECT_EQ(TakeSavedEntry(list, std::u16string(kEntryNameUnits, u'x'), added), -1);
    EXPECT_EQ(list.entries.size(), 4u);
}

// On a Linux folder "Oma.JPG" and "oma.jpg" are two files: a save under a
// new spelling is a new file beside the other.
TEST(FolderList, NamesThatDifferOnlyInCase) {
    // Matching is case-exact: oma.jpg finds index 3, not Oma.JPG at 0, and Oma.jpg is appended as
    // a fifth entry.
    FolderList list = MakeList({{u"Oma.JPG"}, {u"name.JPEG"}, {u"name.jpg"}, {u"oma.jpg"}}, 0);
    bool added = false;
    EXPECT_EQ(TakeSavedEntry(list, u"oma.jpg", added), 3);
    EXPECT_FALSE(added);
    EXPECT_EQ(TakeSavedEntry(list, u"Oma.jpg", added), 4);
    EXPECT_TRUE(added);
    EXPECT_EQ(Names(list), u"Oma.JPG name.JPEG name.jpg oma.jpg Oma.jpg ");
}

TEST(FolderList, NamesAndThumbStates) {
    FileEntry e;
    // A name of 255 units fits; setting a 256-unit name fails and keeps the previous name, as the
    // length check after it shows.
    EXPECT_TRUE(SetEntryName(e, std::u16string(255, u'x')));
    EXPECT_FALSE(SetEntryName(e, std::u16string(256, u'y')));
    EXPECT_EQ(EntryName(e).size(), 255u);

    // Width, height and stride survive the packing; 576 is 192 pixels of three bytes. The claimed
    // marker unpacks to width 0.
    const uint32_t state = PackThumbState(192, 144, 576);
    const ThumbGeometry g = UnpackThumbState(state);
    EXPECT_EQ(g.width, 192u);
    EXPECT_EQ(g.height, 144u);
    EXPECT_EQ(g.stride, 576u);
    EXPECT_EQ(UnpackThumbState(kThumbClaimed).width, 0u);
}

// Rows hold whole entries only: 438 and 439 pixels over rows of 80 give 5, and 398 gives 4.
// Thumbnail sizes are clamped into 0 to 192, with 100 coming down to 96.
TEST(ListLayout, RowsAndScrolling) {
    EXPECT_EQ(ListRowHeight(0), 80);
    EXPECT_EQ(ListRowHeight(192), 196);
    EXPECT_EQ(ListVisibleRows(439, 80), 5);
    EXPECT_EQ(ListVisibleRows(438, 80), 5);
    EXPECT_EQ(ListVisibleRows(398, 80), 4);
    EXPECT_EQ(ClampThumbnailSize(-5), 0);
    EXPECT_EQ(ClampThumbnailSize(100), 96);
    EXPECT_EQ(ClampThumbnailSize(4000), 192);

    // current, first row, visible, count -> first row
    EXPECT_EQ(FirstRowShowing(7, 0, 5, 10), 3); // becomes the last visible
    EXPECT_EQ(FirstRowShowing(2, 0, 5, 10), 0);
    EXPECT_EQ(FirstRowShowing(1, 4, 5, 10), 1); // above: becomes the first
    // With no visible rows the current row itself becomes the first; a current of -1 leaves the
    // first row as it was.
    EXPECT_EQ(FirstRowShowing(6, 2, 0, 10), 6); // no row fits
    EXPECT_EQ(FirstRowShowing(-1, 4, 5, 10), 4);
    // The first row is held to count minus visible, 10 - 5 = 5, and to 0 when there are fewer
    // entries than visible rows.
    EXPECT_EQ(ClampListScroll(9, 5, 10), 5);
    EXPECT_EQ(ClampListScroll(3, 5, 2), 0);
    // FitFirstRow keeps a first row that still fills the page (2) and pulls 8 back to 5.
    EXPECT_EQ(FitFirstRow(8, 5, 10), 5);
    EXPECT_EQ(FitFirstRow(2, 5, 10), 2);
}

// Claiming starts at the first visible row, 2, runs to the end, then wraps to the top. Entry 3
// already has a thumbnail state and is skipped. A claimed entry is not offered again, so the loop
// ends on -1.
TEST(ListLayout, ThumbnailsAreClaimedFromTheFirstVisibleRowOn) {
    FolderList list = MakeList({{u"a"}, {u"b"}, {u"c"}, {u"d"}, {u"e"}});
    list.entries[3].thumbState = PackThumbState(10, 10, 32);
    std::vector<int> order;
    for (int i; (i = ClaimNextThumbnail(list, 5, 2)) >= 0;)
        order.push_back(i);
    EXPECT_EQ(order, (std::vector<int>{2, 4, 0, 1}));
    EXPECT_EQ(ClaimNextThumbnail(list, 0, 0), -1);
}

// The title shows the current entry one-based (index 2 as 3 of 10) and the folder without its
// trailing backslash. The flag switches to the updating text, and an empty list has its own text.
TEST(ListLayout, Title) {
    FolderList list = MakeList(
        {{u"a"}, {u"b"}, {u"c"}, {u"d"}, {u"e"}, {u"f"}, {u"g"}, {u"h"}, {u"i"}, {u"j"}}, 2);
    EXPECT_EQ(ListTitle(list, false), u"Image 3/10 in C:\\Pictures");
    EXPECT_EQ(ListTitle(list, true), u"updating directory list...");
    EXPECT_EQ(ListTitle(FolderList{}, false), u"no directory list");
}

} // namespace
