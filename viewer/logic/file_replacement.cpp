#include "viewer/logic/file_replacement.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <random>

#include "imglib/io/path.h"

namespace {

constexpr int kAttempts = 100;

uint32_t FirstNumber() {
    try {
        return std::random_device{}();
    } catch (...) {
        return static_cast<uint32_t>(getpid());
    }
}

// Renames without replacing. A file system that cannot do that in one step
// takes a second link and drops the first; one that has neither is asked
// whether the name is free just before the rename.
int RenameNoReplace(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    if (link(from.c_str(), to.c_str()) == 0) {
        unlink(from.c_str());
        return 0;
    }
    if (errno == EEXIST) return errno;
    if (access(to.c_str(), F_OK) == 0) return EEXIST;
    return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

} // namespace

FileReplacement::FileReplacement(const std::u16string& target)
    : note_(target), target_(ILPathFinal(target.c_str())) {
    static std::atomic<uint32_t> next{FirstNumber()};
    // A file there must take the new bytes: a folder in its place, or a
    // file the user may not write (which the rename would replace all the
    // same), refuses the write before anything is made.
    const auto final = ILPathToUtf8(target_.c_str());
    if (final && ILPathExists(target_.c_str())) {
        const int probe = open(final->c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (probe < 0) {
            error_ = errno;
            return;
        }
        close(probe);
    }
    error_ = EEXIST;
    for (int attempt = 0; attempt < kAttempts && error_ == EEXIST; ++attempt) {
        temporary_ = TemporaryPathBeside(target, next.fetch_add(1));
        const auto utf8 = ILPathToUtf8(temporary_.c_str());
        if (!utf8) {
            error_ = EINVAL;
            break;
        }
        fd_ = open(utf8->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        error_ = fd_ < 0 ? errno : 0;
    }
    if (error_) temporary_.clear();
}

FileReplacement::~FileReplacement() {
    if (fd_ >= 0) close(fd_);
    if (!temporary_.empty()) ILPathRemove(temporary_.c_str());
}

int FileReplacement::Commit(bool replace) {
    if (error_) return error_;
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0) return errno;
    const auto from = ILPathToUtf8(temporary_.c_str());
    const auto to = ILPathToUtf8(target_.c_str());
    if (!from || !to) return EINVAL;
    const int error = replace ? (rename(from->c_str(), to->c_str()) == 0 ? 0 : errno)
                              : RenameNoReplace(*from, *to);
    if (error == 0) temporary_.clear();
    return error;
}
