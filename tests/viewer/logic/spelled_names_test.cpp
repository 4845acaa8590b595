#include "viewer/logic/spelled_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/test_folder.h"

namespace {

namespace fs = std::filesystem;

std::string Narrow(const std::u16string& text) {
    std::string out;
    for (const char16_t c : text)
        out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

std::u16string Wide(const std::string& text) {
    return {text.begin(), text.end()};
}

// A prefix whose drives are links as Wine makes them: one absolute (z:),
// one relative (c: -> ../drive_c), and a folder that is no link.
struct Prefix {
    fs::path root = vxtest::MakeTestFolder("vx_spelled_prefix");
    Prefix() {
        fs::create_directories(root / "dosdevices");
        fs::create_directories(root / "drive_c");
        fs::create_directories(root / "dosdevices" / "e:");
        fs::create_symlink("/", root / "dosdevices" / "z:");
        fs::create_symlink("/srv/photos/", root / "dosdevices" / "y:");
        fs::create_symlink("../drive_c", root / "dosdevices" / "c:");
    }
    ~Prefix() { fs::remove_all(root); }
    std::string Path() const { return root.string(); }
};

TEST(SpelledNames, EachNameExactlyAsSpelledBelowTheDrivesFolder) {
    const Prefix prefix;
    const std::u16string c = Wide(prefix.Path()) + u"/dosdevices/c:";
    const std::u16string e = Wide(prefix.Path()) + u"/dosdevices/e:";
    struct Row {
        std::u16string dos;
        std::u16string unix;
    } rows[] = {
        {u"Z:\\tmp\\Oma.JPG", u"/tmp/Oma.JPG"},
        {u"z:\\tmp\\oma.jpg", u"/tmp/oma.jpg"},
        // Letters Wine's lookup folds, and the library's form of a byte
        // that is no UTF-8, stay as they are.
        {u"Z:\\a\\\u0219tefan.jpg", u"/a/\u0219tefan.jpg"},
        {u"Z:\\a\\\uFF21.png", u"/a/\uFF21.png"},
        {u"Z:\\a\\c\xDCE9.png", u"/a/c\xDCE9.png"},
        {u"Z:/a//b\\", u"/a/b/"},
        {u"Z:\\", u"/"},
        {u"Z:", u"/"},
        {u"Y:\\x.png", u"/srv/photos/x.png"},
        {u"C:\\users\\A.png", c + u"/users/A.png"},
        {u"E:\\A.png", e + u"/A.png"},
        // Names the system cannot reach as spelled: Wine drops the ending.
        {u"Z:\\dotend\\Urlaub 2025.\\strand.jpg", u""},
        {u"Z:\\tmp\\name.", u""},
        {u"Z:\\tmp\\name \\x", u""},
        {u"Z:\\tmp\\..\\x", u""},
        // No drive, a drive-relative path, a drive without a link.
        {u"\\\\server\\share\\x.png", u""},
        {u"tmp\\x.png", u""},
        {u"Z:tmp", u""},
        {u"Q:\\x.png", u""},
        {u"1:\\x.png", u""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(SpelledUnixPath(row.dos, prefix.Path()), row.unix) << Narrow(row.dos);
    EXPECT_EQ(SpelledUnixPath(u"Z:\\tmp", ""), u"");
}

TEST(SpelledNames, AQuestionNamesTheFileAsItsFolderSpellsIt) {
    const fs::path dir = vxtest::MakeTestFolder("vx_spelled_names");
    for (const char* name : {"Oma.JPG", "oma.jpg"})
        std::ofstream(dir / name) << name;
    fs::create_symlink(dir / "oma.jpg", dir / "link.jpg");
    const std::u16string folder = Wide(dir.string()) + u"/";
    EXPECT_EQ(NameOnDisk(folder + u"oma.jpg"), u"oma.jpg");
    EXPECT_EQ(NameOnDisk(folder + u"Oma.JPG"), u"Oma.JPG");
    EXPECT_EQ(NameOnDisk(folder + u"link.jpg"), u"link.jpg");
    // No name of the same letters stands for a file that is not there.
    EXPECT_EQ(NameOnDisk(folder + u"OMA.jpg"), u"OMA.jpg");
    fs::remove(dir / "Oma.JPG");
    EXPECT_EQ(NameOnDisk(folder + u"Oma.JPG"), u"Oma.JPG");
    EXPECT_EQ(NameOnDisk(folder + u"gone/x.jpg"), u"x.jpg");
    fs::remove_all(dir);
}

} // namespace
