#include "viewer/logic/unix_file_transfer.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int CopyContent(int in, int out) {
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = read(in, buffer, sizeof buffer);
        if (got == 0) return 0;
        if (got < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = write(out, buffer + done, static_cast<size_t>(got - done));
            if (put < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            done += put;
        }
    }
}

// The folder of a path, with its last separator ("" for a bare name).
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

} // namespace

int CopyUnixFile(const std::string& from, const std::string& to, bool replace) {
    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return errno;
    struct stat source;
    if (fstat(in, &source) != 0) {
        const int error = errno;
        close(in);
        return error;
    }
    std::string written = replace ? FolderOf(to) + ".vx-copy-XXXXXX" : to;
    const int out =
        replace ? mkostemp(written.data(), O_CLOEXEC)
                : open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, source.st_mode & 0777);
    if (out < 0) {
        const int error = errno;
        close(in);
        return error;
    }
    int error = CopyContent(in, out);
    const struct timespec times[2] = {source.st_atim, source.st_mtim};
    if (!error && (fchmod(out, source.st_mode & 0777) != 0 || futimens(out, times) != 0))
        error = errno;
    if (close(out) != 0 && !error) error = errno;
    close(in);
    if (!error && replace && rename(written.c_str(), to.c_str()) != 0) error = errno;
    if (error) unlink(written.c_str());
    return error;
}

int MoveUnixFile(const std::string& from, const std::string& to, bool replace) {
    const int renamed =
        replace ? rename(from.c_str(), to.c_str())
                : renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    if (renamed == 0) return 0;
    // Another file system, or one that cannot rename without replacing: a
    // copy, and the source goes once the copy is whole. A source that
    // stays takes back a copy that replaced nothing; one that replaced a
    // file stays, as no file of the name would be left otherwise.
    if (errno != EXDEV && errno != EINVAL && errno != ENOSYS) return errno;
    if (const int error = CopyUnixFile(from, to, replace)) return error;
    if (unlink(from.c_str()) != 0) {
        const int error = errno;
        if (!replace) unlink(to.c_str());
        return error;
    }
    return 0;
}
