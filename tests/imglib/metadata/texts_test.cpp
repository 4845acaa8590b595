/*
 * Exercises the text-metadata functions from info.h with table-driven and step-by-step gtest
 * cases. Each case starts from a default-constructed ILTextList, feeds it through ILAddComment,
 * ILInfoAddText, ILSetText or Append, and compares the result as key/text pairs. The cases cover
 * several areas: which leading keys a free comment is split on, how non-UTF-8 input is stored as
 * UTF-8 on every entry path, and when ILSetText replaces, removes or appends. They also cover
 * prefix lookup in ILFindText and CRLF formatting before freeing. A fresh list is expected to have
 * a zero count and null items until something is really added.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "imglib/metadata/info.h"

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// Copies each of the first count items into std::string pairs so whole lists compare with one
// EXPECT_EQ; every key and text read here must be non-null, since each builds a std::string.
Entries EntriesOf(const ILTextList& list) {
    Entries out;
    for (int32_t i = 0; i < list.count; ++i)
        out.emplace_back(list.items[i].key, list.items[i].text);
    return out;
}

TEST(AddComment, RecognisesLeadingKeys) {
    struct Case {
        const char* name;
        std::string text;
        size_t length; // 0: the whole text
        Entries want;
    };
    // Keys match without case after leading blanks, may take a colon, and come out with their
    // listed capitalisation; a key that is only a word prefix or the whole text falls back to
    // Comment, and a key followed only by separators adds nothing. With length 10, only "Author:
    // An" is seen, giving "An".
    const Case cases[] = {
        {"key in any case after blanks", "  model  Canon EOS 5D", 0, {{"Model", "Canon EOS 5D"}}},
        {"key with colon", "Author: Ann Smith", 0, {{"Author", "Ann Smith"}}},
        {"two-word key", "creation time 2021-03-04", 0, {{"Creation Time", "2021-03-04"}}},
        {"key with nothing after it", "Title:", 0, {}},
        {"key and separators only", "Title: \t: ", 0, {}},
        {"key name as a word prefix", "Titles of works", 0, {{"Comment", "Titles of works"}}},
        {"key name filling the text", "Model", 0, {{"Comment", "Model"}}},
        {"no key", "Shot at dawn", 0, {{"Comment", "Shot at dawn"}}},
        {"leading control bytes", "\x01\x02\t hello", 0, {{"Comment", "hello"}}},
        {"only blanks", "   ", 0, {}},
        {"length cuts the text", "Author: Ann Smith", 10, {{"Author", "An"}}},
        {"stops at a zero byte", std::string("abc\0def", 7), 0, {{"Comment", "abc"}}},
        // Letters past ASCII are text, never filler.
        {"key and a name led by a Latin letter", "Author: \xC3\x86r\xC3\xB8 \xCE\xA9", 0,
         {{"Author", "\xC3\x86r\xC3\xB8 \xCE\xA9"}}},
        {"comment led by a Latin letter", "\xC3\x89lodie", 0, {{"Comment", "\xC3\x89lodie"}}},
        {"Greek only", "\xCE\xA9\xCE\xBC", 0, {{"Comment", "\xCE\xA9\xCE\xBC"}}},
        {"Chinese after a key", "Description:\xE5\x8C\x97\xE4\xBA\xAC", 0,
         {{"Description", "\xE5\x8C\x97\xE4\xBA\xAC"}}},
        {"emoji after blanks", "  \xF0\x9F\x98\x80", 0, {{"Comment", "\xF0\x9F\x98\x80"}}},
        // Bytes that are not UTF-8 are Latin-1, as older writers stored them.
        {"Latin-1 after a key", "Author: \xC6r\xF8 M\xFCller", 0,
         {{"Author", "\xC3\x86r\xC3\xB8 M\xC3\xBCller"}}},
        {"Latin-1 letter leading", "\xC9lodie", 0, {{"Comment", "\xC3\x89lodie"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ILTextList list;
        // The explicit size is passed rather than relying on a terminator, yet the embedded
        // zero-byte case shows the text still ends at the first NUL.
        ILAddComment(&list, c.length ? c.length : c.text.size(), c.text.data());
        EXPECT_EQ(EntriesOf(list), c.want);
    }
}

TEST(Texts, AreUtf8WhereverTheyEnter) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string want;
    };
    const Case cases[] = {
        {"ASCII", "plain", "plain"},
        {"two, three and four-byte forms", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\x89",
         "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\x89"},
        {"highest character", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
        // Not UTF-8, so every byte is a Latin-1 letter.
        {"lone continuation byte", "a\x80", "a\xC2\x80"},
        {"overlong slash", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
        {"overlong three-byte form", "\xE0\x80\xAF", "\xC3\xA0\xC2\x80\xC2\xAF"},
        {"surrogate", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xC2\x80\xC2\x80"},
        {"sequence cut at the end", "ok\xE2\x82", "ok\xC3\xA2\xC2\x82"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The table encodes validity: input counts as UTF-8 exactly when want equals it unchanged;
        // otherwise each byte is expected to reappear as its own Latin-1 character, so "a\x80"
        // grows from two bytes to three.
        EXPECT_EQ(ILIsUtf8(c.bytes), c.bytes == c.want);
        ILTextList list;
        ILInfoAddText(&list, IL_TEXT_TITLE, c.bytes.size(), c.bytes.data());
        ILSetText(&list, IL_TEXT_AUTHOR, c.bytes.size(), c.bytes.data());
        // The second set must replace the first rather than append, so exactly one Author entry
        // follows the Title.
        ILSetText(&list, IL_TEXT_AUTHOR, c.bytes.size(), c.bytes.data()); // replaced
        EXPECT_EQ(EntriesOf(list), (Entries{{"Title", c.want}, {"Author", c.want}}));
    }
}

TEST(AddComment, IgnoresEmptyInput) {
    ILTextList list;
    ILAddComment(&list, 0, "Author: Ann");
    ILAddComment(&list, 5, nullptr);
    ILInfoAddText(&list, IL_TEXT_TITLE, 0, "x");
    // A key cast from 13 is ignored like a zero length or a null pointer, and the list is never
    // allocated.
    ILInfoAddText(&list, static_cast<ILTextKey>(13), 1, "x");
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.items, nullptr);
}

TEST(SetText, ReplacesRemovesOrAppends) {
    ILTextList list;
    ILInfoAddText(&list, IL_TEXT_TITLE, 3, "one");
    ILInfoAddText(&list, IL_TEXT_AUTHOR, 3, "Ann");
    ILInfoAddText(&list, IL_TEXT_TITLE, 3, "two");
    ILAddComment(&list, 4, "note");

    // Only the first Title is replaced in place; the later duplicate and the order of the others
    // stay.
    ILSetText(&list, IL_TEXT_TITLE, 5, "first");
    EXPECT_EQ(
        EntriesOf(list),
        (Entries{{"Title", "first"}, {"Author", "Ann"}, {"Title", "two"}, {"Comment", "note"}}));

    // A zero length with a null pointer removes the matching entry instead of storing empty text.
    ILSetText(&list, IL_TEXT_AUTHOR, 0, nullptr);
    EXPECT_EQ(EntriesOf(list),
              (Entries{{"Title", "first"}, {"Title", "two"}, {"Comment", "note"}}));

    // Removing a key that is absent changes nothing, even with a non-null pointer.
    ILSetText(&list, IL_TEXT_URL, 0, "gone");
    EXPECT_EQ(list.count, 3);

    // A length of 13 reaches the terminator of the 12-character URL, and the stored text stops
    // there; an absent key is appended at the end under its listed name.
    ILSetText(&list, IL_TEXT_URL, 13, "http://a.b/c");
    ASSERT_EQ(list.count, 4);
    EXPECT_STREQ(list.items[3].key, "URL");
    EXPECT_STREQ(list.items[3].text, "http://a.b/c");
}

TEST(SetText, MatchesTheKeyExactly) {
    ILTextList list;
    list.Append("title", 3, "low");
    list.Append("Title page", 4, "long");
    // Set needs an exact, case-sensitive key, so neither raw entry matches and a new Title is
    // appended.
    ILSetText(&list, IL_TEXT_TITLE, 3, "new");
    EXPECT_EQ(EntriesOf(list),
              (Entries{{"title", "low"}, {"Title page", "long"}, {"Title", "new"}}));
}

TEST(FindText, ComparesTheKeyNamePrefixWithoutCase) {
    ILTextList list;
    list.Append("DESCRIPTION of scene", 5, "beach");
    list.Append(nullptr, 4, "note");
    ILInfoAddText(&list, IL_TEXT_DESCRIPTION, 6, "second");

    // Lookup is looser than SetText: the raw key only has to start with the key name in any case,
    // and the first match wins, so "beach" comes before "second".
    EXPECT_STREQ(ILFindText(&list, IL_TEXT_DESCRIPTION), "beach");
    // An entry with a null key is found as a Comment.
    EXPECT_STREQ(ILFindText(&list, IL_TEXT_COMMENT), "note");
    EXPECT_EQ(ILFindText(&list, IL_TEXT_TITLE), nullptr);
    EXPECT_EQ(ILFindText(&list, static_cast<ILTextKey>(13)), nullptr);
}

TEST(FormatTexts, OneLinePerEntry) {
    ILTextList list;
    ILAddComment(&list, 17, "Author: Ann Smith");
    ILInfoAddText(&list, IL_TEXT_SOFTWARE, 2, "Vx");
    std::string out = "head\r\n";
    // Output is appended after existing content, each entry as "Key: text" followed by CRLF, in
    // list order.
    ILFormatTexts(&list, &out);
    EXPECT_EQ(out, "head\r\nAuthor: Ann Smith\r\nSoftware: Vx\r\n");

    // Freeing returns the list to its empty state, count zero and items null.
    ILFreeTexts(&list);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.items, nullptr);
}

} // namespace
