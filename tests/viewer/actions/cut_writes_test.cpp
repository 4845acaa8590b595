// Each writer of a file the user sees, killed half-way as by a crash: the
// file of the target's name stays as it was (or absent), and the next
// start removes what the write left, its note included, and nothing of the
// user's beside it; a tool, which notes nothing, leaves no more than its
// temporary. A write that ends keeps a private target private, and a target
// that is a link stays a link whose file takes the bytes.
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
#include "imglib/imglib.h"
#include "imglib/memory_owner.h"
#include "viewer/actions/action_file.h"
#include "viewer/logic/gallery_html.h"
#include "viewer/logic/preferences.h"
#include "viewer/logic/save_temporaries.h"
#include "viewer/logic/thumbnail_sheet.h"
#include "viewer/logic/unix_file_transfer.h"
#include "imglib/io/replacement.h"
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

// Runs a tool of the build to its end; a tool killed by a signal takes
// the caller with it, as if the caller had been.
void RunTool(const fs::path& tool, std::vector<std::string> arguments) {
    const pid_t child = fork();
    if (child == 0) {
        std::vector<char*> argv{const_cast<char*>(tool.c_str())};
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        execv(tool.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFSIGNALED(status))
        raise(WTERMSIG(status));
}

struct Writer {
    const char* what;
    const char* target; // below the photos folder
    bool existing;      // a file of the user's at the target before
    std::function<void(const fs::path& target, ILHandle* handle)> write;
    rlim_t cutAt = 256 * 1024; // the crash comes at the latest here
    bool noted = true;         // a tool runs without the viewer's notes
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
            rlimit limit = {writer.cutAt, writer.cutAt};
            setrlimit(RLIMIT_FSIZE, &limit);
            signal(SIGXFSZ, SIG_DFL);
            writer.write(dir_ / "photos" / writer.target, handle_);
            _exit(0);
        }
        int status = 0;
        return child > 0 && waitpid(child, &status, 0) == child && WIFSIGNALED(status);
    }

    // The writers; crash ends each half-way, or lets it run to its end.
    std::vector<Writer> Writers(bool crash) {
        Write(dir_ / "source.jpg", big_);
        ILAllocImage(&picture_.image, 600, 600, IL_BGR8, nullptr);
        const auto progress = [crash](uint32_t) {
            if (crash) Crash();
            return true;
        };
        std::vector<Writer> writers = {
            {"copy", "copy.jpg", false,
             [this](const fs::path& to, ILHandle*) {
                 CopyUnixFile((dir_ / "source.jpg").string(), to.string(), false);
             }},
            {"copy replacing", "copy.jpg", true,
             [this](const fs::path& to, ILHandle*) {
                 CopyUnixFile((dir_ / "source.jpg").string(), to.string(), true);
             }},
            {"action list export", "list.vxa", true,
             [this](const fs::path& to, ILHandle*) {
                 ReplaceFile(Wide(to).c_str(), std::span(reinterpret_cast<const uint8_t*>(
                                                             big_.data()),
                                                         big_.size()));
             }},
            {"thumbnail sheet", "Vx_Thumbnails.png", true,
             [this, progress](const fs::path& to, ILHandle* handle) {
                 WriteThumbnailSheet(handle, Wide(to).c_str(), layout_, {}, list_, nullptr,
                                     progress);
             }},
            {"gallery page", "Vx HTML Gallery/Thumbnails.html", true,
             [this, progress](const fs::path& to, ILHandle* handle) {
                 GalleryPage page;
                 page.layout = layout_;
                 std::vector<std::u16string> leftOut;
                 WriteGallery(handle, Wide(to.parent_path()), page, list_, nullptr, progress,
                              "12/10/26", "19:30:00", leftOut);
             }},
            {"picture save", "photo.bmp", true,
             [this](const fs::path& to, ILHandle* handle) {
                 ILSaveImage(handle, Wide(to).c_str(), &picture_.image, nullptr);
             }},
            {"print to file", "job.prn", true,
             [this](const fs::path& to, ILHandle*) {
                 WriteUnixFileFrom((dir_ / "source.jpg").string(), to.string(), true);
             }},
            {"preferences file", "Vx.up", true,
             [](const fs::path& to, ILHandle* handle) {
                 Preferences prefs;
                 SetDefaultPreferences(prefs, handle, 1024);
                 WritePreferencesFile(Wide(to), prefs);
             },
             1000},
        };
        // The tools run on a picture of their own.
        const fs::path tools = fs::path(VX_BUILD_DIR) / "tools";
        const fs::path picture = dir_ / "picture.png";
        const fs::path list = dir_ / "empty.vxa";
        if (!fs::exists(picture)) {
            ILSaveImage(handle_, Wide(picture).c_str(), &picture_.image, nullptr);
            SaveActionListFile(Wide(list).c_str(), ActionList());
        }
        if (fs::exists(tools / "iltool"))
            writers.push_back({"iltool topam", "picture.pam", true,
                               [tools, picture](const fs::path& to, ILHandle*) {
                                   RunTool(tools / "iltool", {"topam", picture, to});
                               },
                               256 * 1024, false});
        if (fs::exists(tools / "vxreplay"))
            writers.push_back({"vxreplay shown", "shown.bmp", true,
                               [tools, picture, list](const fs::path& to, ILHandle*) {
                                   RunTool(tools / "vxreplay", {"shown", picture, list, to});
                               },
                               256 * 1024, false});
        return writers;
    }

    // The temporaries that a write left below the photos folder, which a
    // tool does not note.
    std::vector<fs::path> Temporaries() const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::recursive_directory_iterator(dir_ / "photos")) {
            const std::string name = entry.path().filename().string();
            if (name.find(".~vx2024.") == std::string::npos &&
                ILIsTemporaryName(std::u16string(name.begin(), name.end())))
                found.push_back(entry.path());
        }
        return found;
    }

    // A file of the user's whose name has the temporaries' form, beside
    // the target.
    void WriteLookalike(const fs::path& target) {
        Write(target.parent_path() / (target.stem().string() + ".~vx2024" +
                                      target.extension().string()),
              "the user's own");
    }

    fs::path dir_;
    ILHandle* handle_ = nullptr;
    FolderList list_;
    const std::string big_ = std::string(1 << 20, 'b');
    const SheetLayout layout_ = ComputeSheetLayout(ExportSettings(), 64, 6);
    ILImageOwner picture_;
};

TEST_F(CutWrites, ACrashLeavesTheTargetAsItWasAndTheNextStartRemovesTheRest) {
    Write(dir_ / "photos" / "photo.~vx2024.jpg", "the user's own");
    for (const Writer& writer : Writers(true)) {
        SCOPED_TRACE(writer.what);
        const fs::path target = dir_ / "photos" / writer.target;
        if (writer.existing) {
            Write(target, "the user's");
            fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
        }
        WriteLookalike(target);
        const auto before = Tree(dir_ / "photos");

        ASSERT_TRUE(RunUntilCrash(writer));
        if (writer.existing) {
            EXPECT_EQ(Tree(dir_ / "photos")[writer.target], before.at(writer.target));
        } else {
            EXPECT_FALSE(fs::exists(target));
        }
        if (!writer.noted) {
            // What the tool left beside the target is its temporary alone.
            EXPECT_EQ(Temporaries().size(), 1u);
            for (const fs::path& temporary : Temporaries())
                fs::remove(temporary);
            EXPECT_EQ(Tree(dir_ / "photos"), before);
            fs::remove(target);
            continue;
        }
        EXPECT_FALSE(fs::is_empty(dir_ / "settings")) << "no note of the write";

        RemoveCutSaves(Wide(dir_ / "settings") + u"/", 1, [](uint32_t) { return false; });
        EXPECT_EQ(Tree(dir_ / "photos"), before);
        EXPECT_TRUE(fs::is_empty(dir_ / "settings"));
        fs::remove(target);
    }
}

TEST_F(CutWrites, AWholeWriteKeepsAPrivateTargetPrivate) {
    const auto kPrivate = fs::perms::owner_read | fs::perms::owner_write;
    for (const Writer& writer : Writers(false)) {
        // A copy takes its source's mode.
        if (!writer.existing || std::string(writer.what).starts_with("copy")) continue;
        SCOPED_TRACE(writer.what);
        const fs::path target = dir_ / "photos" / writer.target;
        Write(target, "the user's");
        fs::permissions(target, kPrivate);
        writer.write(target, handle_);
        EXPECT_NE(Tree(dir_ / "photos")[writer.target].first, std::string("the user's").size());
        EXPECT_EQ(fs::status(target).permissions(), kPrivate);
        fs::remove(target);
    }
}

TEST_F(CutWrites, AWholeWriteThroughALinkKeepsTheLink) {
    const auto kPrivate = fs::perms::owner_read | fs::perms::owner_write;
    fs::create_directories(dir_ / "elsewhere");
    for (const Writer& writer : Writers(false)) {
        if (!writer.existing) continue;
        SCOPED_TRACE(writer.what);
        const fs::path target = dir_ / "photos" / writer.target;
        const fs::path file = dir_ / "elsewhere" / target.filename();
        Write(file, "the user's");
        fs::permissions(file, kPrivate);
        fs::create_symlink(file, target);
        writer.write(target, handle_);
        EXPECT_TRUE(fs::is_symlink(target));
        EXPECT_NE(fs::file_size(file), std::string("the user's").size());
        // A copy takes its source's mode.
        if (!std::string(writer.what).starts_with("copy")) {
            EXPECT_EQ(fs::status(file).permissions(), kPrivate);
        }
        EXPECT_EQ(Temporaries().size(), 0u);
        fs::remove(target);
        fs::remove(file);
    }
}

} // namespace

