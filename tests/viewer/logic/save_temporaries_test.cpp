#include "viewer/logic/save_temporaries.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "support/test_folder.h"

namespace {

namespace fs = std::filesystem;

TEST(SaveTemporaries, TheLibrarysTemporaryNames) {
    struct Row {
        const char16_t* name;
        bool temporary;
    } rows[] = {
        {u"real24mp.~vx522164.png", true},
        {u"Strand bei \u00C6r\u00F8. Sonnenuntergang.~vx7.webp", true},
        {u"~vx33.tif", true}, // beside a name near the limit
        {u"v1.2.~vx0.jpg", true},
        {u"noext.~vx12", true},
        {u"a.~vx1234567.png", false}, // seven digits
        {u"a~vx12.png", false},
        {u"a.~vx.png", false},
        {u"a.~vx1a.png", false},
        {u"a.~vx12.png.jpg", false},
        {u"a.~VX12.png", false},
        {u"photo.png", false},
        {u"~vx.png", false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(IsSaveTemporaryName(row.name), row.temporary)
            << std::string(row.name, row.name + std::char_traits<char16_t>::length(row.name));
}

class CutSaves : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = vxtest::MakeTestFolder("vx_cut_saves");
        fs::create_directories(dir_ / "settings");
        fs::create_directories(dir_ / "photos");
        fs::create_directories(dir_ / "elsewhere");
    }
    void TearDown() override { fs::remove_all(dir_); }
    static std::u16string Path(const fs::path& path) {
        const std::string s = path.string();
        return {s.begin(), s.end()};
    }
    std::u16string Settings() const { return Path(dir_ / "settings") + u"/"; }
    void Touch(const fs::path& path) const { std::ofstream(path) << "x"; }
    std::u16string Note(uint32_t number, const fs::path& target) const {
        const std::u16string note = WriteSaveNote(Settings(), number, Path(target));
        EXPECT_FALSE(note.empty());
        return note;
    }
    // The instances whose notes are in the settings folder, one per note.
    std::multiset<std::string> NoteOwners() const {
        std::multiset<std::string> owners;
        for (const std::string& name : Files("settings"))
            owners.insert(name.substr(0, name.find('-')));
        return owners;
    }
    std::set<std::string> Files(const char* folder) const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_ / folder))
            names.insert(entry.path().filename().string());
        return names;
    }
    fs::path dir_;
};

// Instances 8 and 3 run; 3 is the one starting (whose number an ended
// instance had); 7, 9, 10 and 11 ended.
TEST_F(CutSaves, AStartRemovesWhatEndedSavesLeft) {
    const fs::path photos = dir_ / "photos";
    for (const char* name :
         {"big.png", "big.~vx522164.png", "big.~vx9.jpg", "~vx33.png", "~vx77.jpg",
          "other.~vx1.png", "live.~vx5.png", "live.~vx6.jpg", "own.~vx2.tif"})
        Touch(photos / name);
    // A name of 250 bytes saved through the short form.
    std::string longName(246, 'x');
    longName += ".jpg";
    Note(11, photos / longName);
    Touch(dir_ / "elsewhere" / "real.tif");
    Touch(dir_ / "elsewhere" / "real.~vx4.tif");
    fs::create_symlink(dir_ / "elsewhere" / "real.tif", photos / "link.tif");
    Note(7, photos / "big.png");
    const std::u16string running = Note(8, photos / "live.png");
    Note(9, photos / "live.png"); // ended, its target now the running save's
    Note(3, photos / "own.tif");
    Note(10, photos / "link.tif");
    // One instance writes several files at a time.
    Note(8, photos / "other.png");
    Note(7, photos / "big.jpg");
    EXPECT_EQ(NoteOwners(), (std::multiset<std::string>{"save7", "save7", "save8", "save8", "save9",
                                                        "save3", "save10", "save11"}));

    RemoveCutSaves(Settings(), 3, [](uint32_t n) { return n == 8 || n == 3; });
    EXPECT_EQ(NoteOwners(), (std::multiset<std::string>{"save8", "save8"}));
    // What the running save may own stays, and so does what no noted save
    // wrote ("~vx33.png": no noted name is that long).
    EXPECT_EQ(Files("photos"),
              (std::set<std::string>{"big.png", "~vx33.png", "other.~vx1.png", "live.~vx5.png",
                                     "live.~vx6.jpg", "link.tif"}));
    // A save through a link wrote beside the picture it points to.
    EXPECT_EQ(Files("elsewhere"), std::set<std::string>{"real.tif"});

    // Its save ended, the running instance's note goes; the other stays.
    fs::remove(std::string(running.begin(), running.end()));
    EXPECT_EQ(NoteOwners(), std::multiset<std::string>{"save8"});
    RemoveCutSaves(Settings(), 3, [](uint32_t) { return true; });
    EXPECT_TRUE(Files("photos").count("live.~vx5.png"));
}

// A note whose owner ended but that names nothing usable goes alone.
TEST_F(CutSaves, ANoteWithoutATargetGoes) {
    std::ofstream(dir_ / "settings" / "save5-0.tmp") << "";
    for (const char* other : {"save.tmp", "save5.tmp", "save5-.tmp", "save-1.tmp", "save5-x.tmp"})
        Touch(dir_ / "settings" / other);
    RemoveCutSaves(Settings(), 1, [](uint32_t) { return false; });
    EXPECT_EQ(Files("settings"), (std::set<std::string>{"save.tmp", "save5.tmp", "save5-.tmp",
                                                        "save-1.tmp", "save5-x.tmp"}));
}

} // namespace
