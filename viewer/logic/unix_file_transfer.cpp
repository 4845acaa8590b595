/*
 * Each transfer writes through ILFileReplacement, which gives a descriptor to a temporary file
 * beside the target and moves it into place on Commit. CopyContent streams the bytes, and every
 * function answers 0 or an errno value. CopyUnixFile also carries over the permission bits and the
 * access and modification times before committing, while WriteUnixFileFrom does not. MoveUnixFile
 * tries a rename first and falls back to a copy followed by unlinking the source.
 */
#include "viewer/logic/unix_file_transfer.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "imglib/io/path.h"
#include "imglib/io/replacement.h"

namespace {

int CopyContent(int in, int out) {
    char buffer[1 << 16];
    for (;;) {
        // Both read and write are retried on EINTR, and a short write continues from where it
        // stopped.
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

} // namespace

int CopyUnixFile(const std::string& from, const std::string& to, bool replace) {
    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return errno;
    struct stat source;
    if (fstat(in, &source) != 0) {
        // errno is saved before close, which may change it.
        const int error = errno;
        close(in);
        return error;
    }
    ILFileReplacement copy(ILUtf8ToPath(to));
    int error = copy.Error();
    if (!error) error = CopyContent(in, copy.Descriptor());
    const struct timespec times[2] = {source.st_atim, source.st_mtim};
    // Only the 0777 permission bits are copied, so setuid, setgid and sticky bits are not carried
    // over.
    if (!error && (fchmod(copy.Descriptor(), source.st_mode & 0777) != 0 ||
                   futimens(copy.Descriptor(), times) != 0))
        error = errno;
    close(in);
    return error ? error : copy.Commit(replace);
}

int WriteUnixFileFrom(const std::string& from, const std::string& to, bool replace) {
    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return errno;
    ILFileReplacement written(ILUtf8ToPath(to));
    int error = written.Error();
    if (!error) error = CopyContent(in, written.Descriptor());
    close(in);
    return error ? error : written.Commit(replace);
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
    // Only EXDEV, EINVAL and ENOSYS reach this copy; any other rename error is returned as it is.
    if (const int error = CopyUnixFile(from, to, replace)) return error;
    if (unlink(from.c_str()) != 0) {
        const int error = errno;
        if (!replace) unlink(to.c_str());
        return error;
    }
    return 0;
}
