#include "imglib/io/replacement.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <random>

#include "imglib/io/path.h"

namespace {

constexpr std::u16string_view kMark = u"~vx";
constexpr size_t kMostDigits = 6;
constexpr size_t kNameMax = 255;
constexpr size_t kAddedMax = 10; // ".~vx" and six digits
constexpr int kAttempts = 100;

std::atomic<ILNoteTemporary> g_note{nullptr};
std::atomic<ILForgetTemporary> g_forget{nullptr};

uint32_t FirstNumber() {
    try {
        return std::random_device{}();
    } catch (...) {
        return static_cast<uint32_t>(std::time(nullptr));
    }
}

bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// The length of "~vxN" at the start of text, 0 when it does not start so.
size_t MarkLength(std::u16string_view text) {
    if (text.substr(0, kMark.size()) != kMark) return 0;
    size_t end = kMark.size();
    while (end < text.size() && IsDigit(text[end]))
        ++end;
    const size_t digits = end - kMark.size();
    return digits >= 1 && digits <= kMostDigits ? end : 0;
}

size_t NameStart(const std::u16string& path) {
    const size_t slash = path.find_last_of(u"/\\");
    return slash == std::u16string::npos ? 0 : slash + 1;
}

// The extension of a path's last name, with its dot; empty when it has none.
std::u16string ExtensionOf(const std::u16string& path) {
    const size_t dot = path.rfind(u'.');
    if (dot == std::u16string::npos || dot < NameStart(path)) return {};
    return path.substr(dot);
}

// The temporary numbered n for the file final, given the extension the
// caller gave: the same folder, so that the rename cannot cross file
// systems.
std::u16string TemporaryBeside(const std::u16string& final, const std::u16string& extension,
                             uint32_t n) {
    const size_t nameStart = NameStart(final);
    std::u16string stem = final.substr(0, final.size() - ExtensionOf(final).size());
    const auto name = ILPathToUtf8(final.substr(nameStart).c_str());
    if (!name || name->size() + kAddedMax > kNameMax) stem.resize(nameStart);
    const std::string number = std::to_string(n % 1000000);
    std::u16string temporary = stem + (stem.size() == nameStart ? u"~vx" : u".~vx");
    temporary.append(number.begin(), number.end());
    return temporary + extension;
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

bool ILIsTemporaryName(std::u16string_view fileName) {
    // "~vxN" at the start or after a dot inside the name, then at most an
    // extension.
    for (size_t at = 0; at < fileName.size(); ++at) {
        if (at > 0 && (at < 2 || fileName[at - 1] != u'.')) continue;
        const size_t mark = MarkLength(fileName.substr(at));
        if (mark == 0) continue;
        const std::u16string_view rest = fileName.substr(at + mark);
        if (rest.empty() || (rest[0] == u'.' && rest.find(u'.', 1) == std::u16string_view::npos))
            return true;
    }
    return false;
}

void ILSetTemporaryNotes(ILNoteTemporary note, ILForgetTemporary forget) {
    g_forget = forget;
    g_note = note;
}

ILFileReplacement::ILFileReplacement(const std::u16string& target)
    : target_(ILPathFinal(target.c_str())) {
    static std::atomic<uint32_t> next{FirstNumber()};
    // A file there must take the new bytes: a folder in its place, or a
    // file the user may not write (which the rename would replace all the
    // same), refuses the write before anything is made.
    const auto final = ILPathToUtf8(target_.c_str());
    if (!final) {
        error_ = EINVAL;
        return;
    }
    struct stat replaced {};
    const bool replacing = ::stat(final->c_str(), &replaced) == 0;
    if (replacing) {
        const int probe = open(final->c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (probe < 0) {
            error_ = errno;
            return;
        }
        close(probe);
    }
    const std::u16string extension = ExtensionOf(target);
    error_ = EEXIST;
    for (int attempt = 0; attempt < kAttempts && error_ == EEXIST; ++attempt) {
        temporary_ = TemporaryBeside(target_, extension, next.fetch_add(1));
        const auto utf8 = ILPathToUtf8(temporary_.c_str());
        if (!utf8) {
            error_ = EINVAL;
            break;
        }
        // Noted before it is made, and only under a name that is free: the
        // clean-up after a crash removes what the note names.
        if (access(utf8->c_str(), F_OK) == 0) continue;
        if (const ILNoteTemporary note = g_note) note_ = note(temporary_.c_str());
        fd_ = open(utf8->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        error_ = fd_ < 0 ? errno : 0;
        if (error_) Forget();
    }
    if (error_) {
        temporary_.clear();
        return;
    }
    // A file kept private must not turn readable by others, not even while
    // its new bytes are written. Should the mode not carry over, the write
    // goes on all the same.
    if (replacing) fchmod(fd_, replaced.st_mode & 07777);
}

ILFileReplacement::~ILFileReplacement() {
    if (fd_ >= 0) close(fd_);
    if (!temporary_.empty()) ILPathRemove(temporary_.c_str());
    Forget();
}

void ILFileReplacement::Forget() {
    if (!note_) return;
    if (const ILForgetTemporary forget = g_forget) forget(note_);
    note_ = nullptr;
}

int ILFileReplacement::Write(std::span<const uint8_t> bytes) {
    if (error_) return error_;
    if (fd_ < 0) return EBADF;
    while (!bytes.empty()) {
        const ssize_t put = ::write(fd_, bytes.data(), bytes.size());
        if (put < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes = bytes.subspan(static_cast<size_t>(put));
    }
    return 0;
}

int ILFileReplacement::Commit(bool replace) {
    if (error_) return error_;
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0) return errno;
    const auto from = ILPathToUtf8(temporary_.c_str());
    const auto to = ILPathToUtf8(target_.c_str());
    if (!from || !to) return EINVAL;
    const int error = replace ? (rename(from->c_str(), to->c_str()) == 0 ? 0 : errno)
                              : RenameNoReplace(*from, *to);
    if (error == 0) {
        temporary_.clear();
        Forget();
    }
    return error;
}
