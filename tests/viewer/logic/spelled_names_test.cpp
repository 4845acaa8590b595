#include "viewer/logic/spelled_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/test_folder.h"

namespace {

namespace fs = std::filesystem;

std::string Narrow(const std::u16string& text) {
    return {text.begin(), text.end()};
}

TEST(SpelledNames, TheSystemsOtherSpellingGivesWayToTheOneAskedFor) {
    struct Row {
        const char16_t* found;
        const char16_t* spelled;
        const char16_t* written;
    } rows[] = {
        {u"/p/oma.jpg", u"Oma.jpg", u"/p/Oma.jpg"},
        {u"/p/Oma.JPG", u"oma.jpg", u"/p/oma.jpg"},
        {u"/p/oma.jpg", u"oma.jpg", u"/p/oma.jpg"},
        {u"/p/name.jpg", u"NAME.JPG", u"/p/NAME.JPG"},
        {u"/p/\u00E4pfel.png", u"\u00C4pfel.png", u"/p/\u00C4pfel.png"},
        // Not another spelling: the system's own mapping of the name stays.
        {u"/p/a:b.png", u"a\uF03Ab.png", u"/p/a:b.png"},
        {u"/p/long file name.jpg", u"LONGFI~1.JPG", u"/p/long file name.jpg"},
        {u"/p/oma.jpg", u"", u"/p/oma.jpg"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(SpelledAsGiven(row.found, row.spelled), row.written) << Narrow(row.found);
}

TEST(SpelledNames, AQuestionNamesTheFileAsItsFolderSpellsIt) {
    const fs::path dir = vxtest::MakeTestFolder("vx_spelled_names");
    for (const char* name : {"Oma.JPG", "oma.jpg", "name.JPEG"})
        std::ofstream(dir / name) << name;
    const std::string s = dir.string();
    const std::u16string folder = std::u16string(s.begin(), s.end()) + u"/";
    EXPECT_EQ(NameOnDisk(folder + u"oma.jpg"), u"oma.jpg");
    EXPECT_EQ(NameOnDisk(folder + u"Oma.JPG"), u"Oma.JPG");
    // What a folder that folds case would take for the name.
    EXPECT_EQ(NameOnDisk(folder + u"name.jpeg"), u"name.JPEG");
    EXPECT_EQ(NameOnDisk(folder + u"new.jpg"), u"new.jpg");
    EXPECT_EQ(NameOnDisk(folder + u"gone/x.jpg"), u"x.jpg");
    fs::remove_all(dir);
}

} // namespace
