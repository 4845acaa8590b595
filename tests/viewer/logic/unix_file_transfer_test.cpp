#include "viewer/logic/unix_file_transfer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace transfer_test {

namespace fs = std::filesystem;

// A folder of its own under BASE, removed with what it holds.
class Folder {
public:
    explicit Folder(const std::string& base) {
        std::string pattern = base + "/vx-transfer-XXXXXX";
        if (mkdtemp(pattern.data())) path_ = pattern + "/";
    }
    ~Folder() {
        if (!path_.empty()) fs::remove_all(path_);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + name; }
    // The names in the folder, hidden ones (temporaries) included.
    std::set<std::string> Names() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(path_))
            names.insert(entry.path().filename().string());
        return names;
    }

private:
    std::string path_;
};

void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Bytes that differ along the whole file, so that a copy cut anywhere shows.
std::string Content(size_t size, char seed) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(seed + i * 7 + i / 251);
    return bytes;
}

// The source's folder on the disk, the target's on the disk too (same file
// system) or in memory (another one): a move across file systems is a copy.
struct Place {
    const char* what;
    bool move;
    bool otherFileSystem;
};

const Place kPlaces[] = {
    {"copy", false, false},
    {"copy to another file system", false, true},
    {"move", true, false},
    {"move to another file system", true, true},
};

class UnixFileTransfer : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(source_.path().empty());
        ASSERT_FALSE(disk_.path().empty());
        struct stat a, b;
        otherFileSystem_ = !memory_.path().empty() && stat(disk_.path().c_str(), &a) == 0 &&
                           stat(memory_.path().c_str(), &b) == 0 && a.st_dev != b.st_dev;
    }

    // The target folder for the place; null (the case skipped) when this
    // machine has no second file system in /dev/shm.
    const Folder* TargetFolder(const Place& place) const {
        if (!place.otherFileSystem) return &disk_;
        return otherFileSystem_ ? &memory_ : nullptr;
    }

    static int Transfer(const Place& place, const std::string& from, const std::string& to,
                        bool replace) {
        return place.move ? MoveUnixFile(from, to, replace) : CopyUnixFile(from, to, replace);
    }

    Folder source_{testing::TempDir()};
    Folder disk_{testing::TempDir()};
    Folder memory_{"/dev/shm"};
    bool otherFileSystem_ = false;
};

TEST_F(UnixFileTransfer, KeepsContentModeAndTimes) {
    const std::string from = source_ / "a.png", bytes = Content(300000, 'a');
    for (const Place& place : kPlaces) {
        SCOPED_TRACE(place.what);
        const Folder* target = TargetFolder(place);
        if (!target) continue;
        Write(from, bytes);
        ASSERT_EQ(chmod(from.c_str(), 0640), 0);
        const struct timespec times[2] = {{1000000000, 0}, {1234567890, 500}};
        ASSERT_EQ(utimensat(AT_FDCWD, from.c_str(), times, 0), 0);

        const std::string to = *target / "a.png";
        ASSERT_EQ(Transfer(place, from, to, false), 0);
        EXPECT_EQ(Read(to), bytes);
        struct stat st;
        ASSERT_EQ(stat(to.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0640u);
        EXPECT_EQ(st.st_mtim.tv_sec, 1234567890);
        EXPECT_EQ(Exists(from), !place.move);
        EXPECT_EQ(target->Names(), std::set<std::string>{"a.png"});
        ASSERT_EQ(unlink(to.c_str()), 0);
    }
}

// A file at the target, also one that came after the user was asked, is
// refused unless the user chose to replace it; replaced, it is the source's
// copy and no temporary stays.
TEST_F(UnixFileTransfer, ReplacesATargetOnlyWhenTold) {
    const std::string from = source_ / "a.png", bytes = Content(100000, 's');
    for (const Place& place : kPlaces) {
        SCOPED_TRACE(place.what);
        const Folder* target = TargetFolder(place);
        if (!target) continue;
        const std::string to = *target / "a.png";
        Write(from, bytes);
        Write(to, "theirs");
        EXPECT_EQ(Transfer(place, from, to, false), EEXIST);
        EXPECT_EQ(Read(to), "theirs");
        EXPECT_EQ(Read(from), bytes);

        EXPECT_EQ(Transfer(place, from, to, true), 0);
        EXPECT_EQ(Read(to), bytes);
        EXPECT_EQ(Exists(from), !place.move);
        EXPECT_EQ(target->Names(), std::set<std::string>{"a.png"});
        ASSERT_EQ(unlink(to.c_str()), 0);
    }
}

// The process may write no file past 64 KiB while it lives: writes past
// that fail (EFBIG) as on a full disk.
class FileSizeLimit {
public:
    FileSizeLimit() {
        getrlimit(RLIMIT_FSIZE, &old_);
        oldSignal_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = 64 * 1024;
        set_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldSignal_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool set() const { return set_; }

private:
    rlimit old_{};
    void (*oldSignal_)(int) = SIG_DFL;
    bool set_ = false;
};

// A copy that fails half-way (the disk full) leaves the source, and the
// file it was to replace, as they were, and nothing of itself.
TEST_F(UnixFileTransfer, ACopyFailingHalfWayLeavesNothing) {
    const std::string from = source_ / "a.png", bytes = Content(1 << 20, 'h');
    Write(from, bytes);
    for (const Place& place : kPlaces) {
        // A rename on one file system writes nothing.
        if (place.move && !place.otherFileSystem) continue;
        const Folder* target = TargetFolder(place);
        if (!target) continue;
        for (const bool replace : {false, true}) {
            SCOPED_TRACE(std::string(place.what) + (replace ? ", replacing" : ""));
            const std::string to = *target / "a.png";
            if (replace) Write(to, "theirs");
            int error = 0;
            {
                const FileSizeLimit limit;
                ASSERT_TRUE(limit.set());
                error = Transfer(place, from, to, replace);
            }
            EXPECT_EQ(error, EFBIG);
            EXPECT_EQ(Read(from), bytes);
            if (replace) {
                EXPECT_EQ(Read(to), "theirs");
                EXPECT_EQ(target->Names(), std::set<std::string>{"a.png"});
                ASSERT_EQ(unlink(to.c_str()), 0);
            } else {
                EXPECT_EQ(target->Names(), std::set<std::string>{});
            }
        }
    }
}

// Makes the folder refuse new names: its write permission gone or, for a
// user whom permissions do not bind, the folder made immutable. Undone at
// the end.
class RefusedFolder {
public:
    explicit RefusedFolder(const std::string& path) : path_(path) {
        chmod(path.c_str(), 0555);
        if (Refuses()) return;
        fd_ = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        int flags = 0;
        if (fd_ >= 0 && ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0) {
            flags |= FS_IMMUTABLE_FL;
            ioctl(fd_, FS_IOC_SETFLAGS, &flags);
        }
    }
    ~RefusedFolder() {
        if (fd_ >= 0) {
            int flags = 0;
            if (ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0) {
                flags &= ~FS_IMMUTABLE_FL;
                ioctl(fd_, FS_IOC_SETFLAGS, &flags);
            }
            close(fd_);
        }
        chmod(path_.c_str(), 0755);
    }
    RefusedFolder(const RefusedFolder&) = delete;
    RefusedFolder& operator=(const RefusedFolder&) = delete;

    // Whether a new name in it is refused now.
    bool Refuses() const {
        const std::string probe = path_ + "probe";
        const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) return true;
        close(fd);
        unlink(probe.c_str());
        return false;
    }

private:
    std::string path_;
    int fd_ = -1;
};

TEST_F(UnixFileTransfer, ARefusedFolderTakesNothing) {
    const std::string from = source_ / "a.png", bytes = Content(100000, 'r');
    Write(from, bytes);
    for (const Place& place : kPlaces) {
        const Folder* target = TargetFolder(place);
        if (!target) continue;
        for (const bool replace : {false, true}) {
            SCOPED_TRACE(std::string(place.what) + (replace ? ", replacing" : ""));
            const std::string to = *target / "a.png";
            if (replace) Write(to, "theirs");
            int error = 0;
            {
                const RefusedFolder refused(target->path());
                if (!refused.Refuses()) GTEST_SKIP() << "no folder here refuses this user";
                error = Transfer(place, from, to, replace);
            }
            EXPECT_TRUE(error == EACCES || error == EPERM) << error;
            EXPECT_EQ(Read(from), bytes);
            if (replace) {
                EXPECT_EQ(Read(to), "theirs");
                EXPECT_EQ(target->Names(), std::set<std::string>{"a.png"});
                ASSERT_EQ(unlink(to.c_str()), 0);
            } else {
                EXPECT_EQ(target->Names(), std::set<std::string>{});
            }
        }
    }
}

// The source's own folder refuses its removal: a move across file systems
// takes back the copy that replaced nothing, and keeps the source.
TEST_F(UnixFileTransfer, AMoveWhoseSourceStaysTakesBackItsCopy) {
    const Place place = kPlaces[3];
    const Folder* target = TargetFolder(place);
    if (!target) GTEST_SKIP() << "no second file system in /dev/shm";
    const std::string from = source_ / "a.png", to = *target / "a.png";
    const std::string bytes = Content(100000, 'm');
    Write(from, bytes);
    int error = 0;
    {
        const RefusedFolder refused(source_.path());
        if (!refused.Refuses()) GTEST_SKIP() << "no folder here refuses this user";
        error = MoveUnixFile(from, to, false);
    }
    EXPECT_TRUE(error == EACCES || error == EPERM) << error;
    EXPECT_EQ(Read(from), bytes);
    EXPECT_EQ(target->Names(), std::set<std::string>{});
}

} // namespace transfer_test
