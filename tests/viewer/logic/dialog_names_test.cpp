#include "viewer/logic/dialog_names.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

std::u16string Letters(char16_t c, size_t n) {
    return std::u16string(n, c);
}

// A picture in a folder of 378 units (26 + 1 + 200 + 1 + 150), whose parent
// the dialogs hold.
const std::u16string kData = u"Z:\\tmp\\vx-wine.abcdef\\data";
const std::u16string kD = kData + u"\\" + Letters(u'D', 200);
const std::u16string kE = kD + u"\\" + Letters(u'E', 150);

// The files and folders a probe finds.
struct Disk {
    std::map<std::u16string, PathKind> entries;
    PathProbe Probe() const {
        return [this](const std::u16string& path) {
            const auto found = entries.find(path);
            return found == entries.end() ? PathKind::Missing : found->second;
        };
    }
};

NameForcer Extension(std::u16string extension) {
    return [extension](const std::u16string& path) {
        std::u16string named = path;
        const size_t dot = named.rfind(u'.');
        const size_t slash = named.rfind(u'\\');
        if (dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash))
            named.erase(dot);
        return named + u"." + extension;
    };
}

} // namespace

TEST(DialogNames, StartsInTheLongestFolderTheDialogHolds) {
    struct Case {
        std::u16string path, folder, name;
    } cases[] = {
        // Held whole.
        {u"Z:\\a\\x.jpg", u"", u"Z:\\a\\x.jpg"},
        {kD + u"\\x.jpg", u"", kD + u"\\x.jpg"},
        // A long name in a folder the dialog holds.
        {kD + u"\\" + Letters(u'n', 200), kD, Letters(u'n', 200)},
        // A folder too long: its parent, the rest of the path as the name.
        {kE + u"\\x.jpg", kD, Letters(u'E', 150) + u"\\x.jpg"},
        // Two levels up; a rest too long for the field leaves it empty.
        {kE + u"\\" + Letters(u'F', 120) + u"\\x.jpg", kD, u""},
        // The share is the last ancestor.
        {u"\\\\server\\share\\" + Letters(u'H', 250) + u"\\x.jpg", u"\\\\server\\share\\",
         Letters(u'H', 250) + u"\\x.jpg"},
    };
    for (const Case& c : cases) {
        const DialogStart start = FileDialogStart(c.path);
        EXPECT_EQ(start.folder, c.folder) << c.path.size();
        EXPECT_EQ(start.name, c.name) << c.path.size();
        EXPECT_LT(start.folder.size() + 1, kDialogPathUnits);
        if (!start.folder.empty() && !start.name.empty()) {
            const std::u16string joined = TypedPath(start.folder, start.name);
            EXPECT_EQ(joined, c.path) << "the name in the start folder is the same file";
        }
    }
}

TEST(DialogNames, TypedNamesResolveAsTheSystemsPathsDo) {
    struct Case {
        std::u16string folder, typed, path;
    } cases[] = {
        {u"Z:\\a\\b", u"x.jpg", u"Z:\\a\\b\\x.jpg"},
        {u"Z:\\a\\b\\", u"x.jpg", u"Z:\\a\\b\\x.jpg"},
        {u"Z:\\a\\b", u"\"x y.jpg\"", u"Z:\\a\\b\\x y.jpg"},
        {u"Z:\\a\\b", u"..\\c/x.jpg", u"Z:\\a\\c\\x.jpg"},
        {u"Z:\\a\\b", u".\\..\\..\\..\\x.jpg", u"Z:\\x.jpg"},
        {u"Z:\\a\\b", u"\\x.jpg", u"Z:\\x.jpg"},
        {u"Z:\\a\\b", u"C:\\y\\\\x.jpg", u"C:\\y\\x.jpg"},
        {u"Z:\\a\\b", u"\\\\s\\t\\x.jpg", u"\\\\s\\t\\x.jpg"},
        // Trailing dots and spaces leave the file name, a folder's one dot.
        {u"Z:\\a", u"x.jpg. . ", u"Z:\\a\\x.jpg"},
        {u"Z:\\a", u"c.\\x.", u"Z:\\a\\c\\x"},
        {u"Z:\\a", u"...\\x", u"Z:\\a\\...\\x"},
        {u"Z:\\a", u"c\\", u"Z:\\a\\c\\"},
        {u"Z:\\a", u"c\\..", u"Z:\\a"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TypedPath(c.folder, c.typed), c.path);
}

TEST(DialogNames, LongTypedNamesAreTakenOrRefusedWithTheReason) {
    Disk disk;
    disk.entries = {{kData, PathKind::Folder},
                    {kD, PathKind::Folder},
                    {kE, PathKind::Folder},
                    {kE + u"\\x.jpg", PathKind::File}};
    const PathProbe probe = disk.Probe();
    const std::u16string cut = kD + u"\\" + Letters(u'E', 260 - kD.size() - 1);
    const std::u16string at479 = kE + u"\\" + Letters(u'n', 479 - kE.size() - 1);
    struct Case {
        std::u16string folder, typed;
        bool mustExist;
        NameForcer force;
        NameAnswer answer;
        std::u16string path;   // taken or refused
        std::u16string reason; // the start of the refusal's reason
    } cases[] = {
        // Short paths stay the dialog's, wildcards (its filter) too.
        {kData, u"x.jpg", true, {}, NameAnswer::Dialog, u"", u""},
        {kData, u"*.png", true, {}, NameAnswer::Dialog, u"", u""},
        {kE, u"", true, {}, NameAnswer::Dialog, u"", u""},
        // Opened by a relative or a whole path, and from a cut folder only
        // by the whole path.
        {kD, Letters(u'E', 150) + u"\\x.jpg", true, {}, NameAnswer::Take, kE + u"\\x.jpg", u""},
        {kE, u"x.jpg", true, {}, NameAnswer::Take, kE + u"\\x.jpg", u""},
        {cut, u"x.jpg", true, {}, NameAnswer::Refuse, u"x.jpg", u"This folder's path is too long"},
        {cut, kE + u"\\x.jpg", true, {}, NameAnswer::Take, kE + u"\\x.jpg", u""},
        {kE, u"y.jpg", true, {}, NameAnswer::Refuse, kE + u"\\y.jpg", u"The file does not exist."},
        {kD,
         Letters(u'E', 150),
         true,
         {},
         NameAnswer::Refuse,
         kE,
         u"This folder's path is too long"},
        {kE, u"*.jpg", true, {}, NameAnswer::Refuse, kE + u"\\*.jpg", u"A name cannot hold"},
        {kE, u"x?.jpg", false, {}, NameAnswer::Refuse, kE + u"\\x?.jpg", u"A name cannot hold"},
        // Saved: trailing dots and spaces go, the extension is forced.
        {kE, u"y.. ", false, Extension(u"png"), NameAnswer::Take, kE + u"\\y.png", u""},
        {kData, Letters(u'n', 251), false, Extension(u"vxa"), NameAnswer::Take,
         kData + u"\\" + Letters(u'n', 251) + u".vxa", u""},
        // A name over 255 units, a path over 479 with or without the
        // extension.
        {kData,
         Letters(u'n', 256),
         false,
         {},
         NameAnswer::Refuse,
         kData + u"\\" + Letters(u'n', 256),
         u"A file or folder name is longer"},
        {kE,
         Letters(u'n', 479 - kE.size()),
         false,
         {},
         NameAnswer::Refuse,
         kE + u"\\" + Letters(u'n', 479 - kE.size()),
         u"The path is longer"},
        {kE, Letters(u'n', 479 - kE.size() - 1), false, {}, NameAnswer::Take, at479, u""},
        {kE, Letters(u'n', 479 - kE.size() - 1), false, Extension(u"vxa"), NameAnswer::Refuse,
         at479 + u".vxa", u"With its extension the path is longer"},
    };
    for (const Case& c : cases) {
        const TypedNameAnswer got = JudgeTypedName(c.folder, c.typed, c.mustExist, c.force, probe);
        SCOPED_TRACE(std::string(c.typed.begin(), c.typed.end()));
        EXPECT_EQ(got.answer, c.answer);
        EXPECT_EQ(got.path, c.path);
        EXPECT_EQ(got.reason.substr(0, c.reason.size()), c.reason);
    }
}

TEST(DialogNames, AsksBeforeReplacingWhatTheDialogDidNotAskAbout) {
    struct Case {
        bool asked;
        std::u16string dialogName, written;
        bool exists, ask;
    } cases[] = {
        {true, u"Z:\\a.png", u"Z:\\a.png", true, false}, // the dialog asked
        {true, u"Z:\\a.jpeg", u"Z:\\a.jpg", true, true}, // about another name
        {false, u"", u"Z:\\a.png", true, true},          // a long name it left
        {true, u"Z:\\a.jpeg", u"Z:\\a.jpg", false, false},
        {false, u"", u"Z:\\a.png", false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AskBeforeReplacing(c.asked, c.dialogName, c.written, c.exists), c.ask);
}
