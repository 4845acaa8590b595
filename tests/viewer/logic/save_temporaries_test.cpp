#include "viewer/logic/save_temporaries.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "support/test_folder.h"

namespace {

namespace fs = std::filesystem;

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
// instance had); 7, 9 and 10 ended. Only the temporaries the ended ones
// noted go: not a user's file that has the temporaries' form, not a
// running write's temporary, not a target an older note named.
TEST_F(CutSaves, AStartRemovesExactlyWhatEndedWritesLeft) {
    const fs::path photos = dir_ / "photos";
    for (const char* name : {"photo.jpg", "photo.~vx2024.jpg", "photo.~vx17.jpg", "live.~vx5.png",
                             "own.~vx2.tif", "~vx33.png", "kept.png"})
        Touch(photos / name);
    Note(7, photos / "photo.~vx17.jpg");
    Note(7, photos / "gone.~vx9.jpg"); // put in place before the crash
    Note(8, photos / "live.~vx5.png");
    Note(3, photos / "own.~vx2.tif");
    Note(10, photos / "~vx33.png");
    Note(9, photos / "kept.png");
    EXPECT_EQ(NoteOwners(), (std::multiset<std::string>{"save7", "save7", "save8", "save3",
                                                        "save10", "save9"}));

    RemoveCutSaves(Settings(), 3, [](uint32_t n) { return n == 8 || n == 3; });
    EXPECT_EQ(NoteOwners(), std::multiset<std::string>{"save8"});
    EXPECT_EQ(Files("photos"), (std::set<std::string>{"photo.jpg", "photo.~vx2024.jpg",
                                                      "live.~vx5.png", "kept.png"}));

    // Its instance ended, the running write's temporary goes too.
    RemoveCutSaves(Settings(), 3, [](uint32_t) { return false; });
    EXPECT_TRUE(fs::is_empty(dir_ / "settings"));
    EXPECT_EQ(Files("photos"),
              (std::set<std::string>{"photo.jpg", "photo.~vx2024.jpg", "kept.png"}));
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
