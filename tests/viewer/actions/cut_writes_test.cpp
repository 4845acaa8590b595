// Each writer of a file the user sees, killed half-way as by a crash: the
// file of the target's name stays as it was (or absent), and the next
// start removes what the write left, its note included.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "imglib/handle.h"
#include "viewer/actions/action_file.h"
#include "viewer/logic/gallery_html.h"
#include "viewer/logic/save_temporaries.h"
#include "viewer/logic/thumbnail_sheet.h"
#include "viewer/logic/unix_file_transfer.h"
#include "support/test_folder.h"

namespace {

namespace fs = std::filesystem;

std::u16string Wide(const fs::path& path) {
    const std::string s = path.string();
    return {s.begin(), s.end()};
}

void Write(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Every file below folder with its size and its content's hash.
std::map<std::string, std::pair<size_t, size_t>> Tree(const fs::path& folder) {
    std::map<std::string, std::pair<size_t, size_t>> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>()};
        files[fs::relative(entry.path(), folder).string()] = {bytes.size(),
                                                              std::hash<std::string>{}(bytes)};
    }
    return files;
}

// A crash: the child stops dead at the first progress report, or when a
// file grows past 256 KiB (SIGXFSZ's default ends the process).
[[noreturn]] void Crash() {
    raise(SIGKILL);
    _exit(0);
}

struct Writer {
    const char* what;
    const char* target; // below the photos folder
    bool existing;      // a file of the user's at the target before
    std::function<void(const fs::path& target, ILHandle* handle)> write;
};

class CutWrites : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = vxtest::MakeTestFolder("vx_cut_writes");
        fs::create_directories(dir_ / "settings");
        fs::create_directories(dir_ / "photos" / "Vx HTML Gallery");
        handle_ = ILCreateHandle("cut writes test");
        list_.entries.resize(6);
        for (FileEntry& e : list_.entries)
            e.isSelected = 1;
        SetEntryName(list_.entries[0], u"a.png");
    }
    void TearDown() override {
        ILDestroyHandle(handle_);
        fs::remove_all(dir_);
    }

    // Runs the write in a child that notes its writes as instance 5 and
    // crashes in it: true when it crashed.
    bool RunUntilCrash(const Writer& writer) {
        const pid_t child = fork();
        if (child == 0) {
            SetWriteNotes(Wide(dir_ / "settings") + u"/", 5);
            rlimit limit = {256 * 1024, 256 * 1024};
            setrlimit(RLIMIT_FSIZE, &limit);
            signal(SIGXFSZ, SIG_DFL);
            writer.write(dir_ / "photos" / writer.target, handle_);
            _exit(0);
        }
        int status = 0;
        return child > 0 && waitpid(child, &status, 0) == child && WIFSIGNALED(status);
    }

    fs::path dir_;
    ILHandle* handle_ = nullptr;
    FolderList list_;
};

TEST_F(CutWrites, ACrashLeavesTheTargetAsItWasAndTheNextStartRemovesTheRest) {
    const std::string big(1 << 20, 'b');
    Write(dir_ / "source.jpg", big);
    const ExportSettings settings;
    const SheetLayout layout = ComputeSheetLayout(settings, 64, 6);
    const Writer writers[] = {
        {"copy", "copy.jpg", false,
         [&](const fs::path& to, ILHandle*) {
             CopyUnixFile((dir_ / "source.jpg").string(), to.string(), false);
         }},
        {"copy replacing", "copy.jpg", true,
         [&](const fs::path& to, ILHandle*) {
             CopyUnixFile((dir_ / "source.jpg").string(), to.string(), true);
         }},
        {"action list export", "list.vxa", true,
         [&](const fs::path& to, ILHandle*) {
             ReplaceFile(Wide(to).c_str(),
                         std::span(reinterpret_cast<const uint8_t*>(big.data()), big.size()));
         }},
        {"thumbnail sheet", "Vx_Thumbnails.png", true,
         [&](const fs::path& to, ILHandle* handle) {
             WriteThumbnailSheet(handle, Wide(to).c_str(), layout, {}, list_, nullptr,
                                 [](uint32_t) -> bool { Crash(); });
         }},
        {"gallery page", "Vx HTML Gallery/Thumbnails.html", true,
         [&](const fs::path& to, ILHandle* handle) {
             GalleryPage page;
             page.layout = layout;
             std::vector<std::u16string> leftOut;
             WriteGallery(
                 handle, Wide(to.parent_path()), page, list_, nullptr,
                 [](uint32_t) -> bool { Crash(); }, "12/10/26", "19:30:00", leftOut);
         }},
    };
    for (const Writer& writer : writers) {
        SCOPED_TRACE(writer.what);
        const fs::path target = dir_ / "photos" / writer.target;
        if (writer.existing) Write(target, "the user's");
        const auto before = Tree(dir_ / "photos");

        ASSERT_TRUE(RunUntilCrash(writer));
        if (writer.existing) {
            EXPECT_EQ(Tree(dir_ / "photos")[writer.target], before.at(writer.target));
        } else {
            EXPECT_FALSE(fs::exists(target));
        }
        EXPECT_FALSE(fs::is_empty(dir_ / "settings")) << "no note of the write";

        RemoveCutSaves(Wide(dir_ / "settings") + u"/", 1, [](uint32_t) { return false; });
        EXPECT_EQ(Tree(dir_ / "photos"), before);
        EXPECT_TRUE(fs::is_empty(dir_ / "settings"));
        fs::remove(target);
    }
}

} // namespace
