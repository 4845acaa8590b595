// Every file the library and its programs write for the user is written
// whole or not at all: its bytes go to a temporary beside the target,
// "NAME.~vxN.EXT" ("~vxN.EXT" for a name near the file system's limit of 255
// bytes; N up to six digits from one counter of the process, EXT the
// extension the target was given, which savers may look at), and the
// temporary is renamed over the target once whole. A write that fails or is
// cut leaves a file of the target's name as it was. A target that is a
// symbolic link is written through; a file that is replaced keeps its
// permission bits. Paths are library paths (UTF-16 of Unix paths).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Whether a file name has the form of the temporaries above.
bool ILIsTemporaryName(std::u16string_view fileName);

// A crash between making a temporary and putting it in place leaves it. A
// program that clears up after a crash learns each temporary: note is called
// with its path before it is made (what it answers is handed to forget), and
// forget once the temporary is gone or has taken the target's place. Set
// once, before any write starts; null procedures note nothing.
using ILNoteTemporary = void* (*)(const char16_t* temporaryPath);
using ILForgetTemporary = void (*)(void* note);
void ILSetTemporaryNotes(ILNoteTemporary note, ILForgetTemporary forget);

class ILFileReplacement {
public:
    // Makes the temporary for target, empty and open for writing, and gives
    // it the mode of the file it will replace. A folder at the target, or a
    // file there that cannot be written, refuses the write before anything
    // is made.
    explicit ILFileReplacement(const std::u16string& target);
    // The temporary goes unless it was put in place.
    ~ILFileReplacement();
    ILFileReplacement(const ILFileReplacement&) = delete;
    ILFileReplacement& operator=(const ILFileReplacement&) = delete;

    // 0, or the C library's error when no temporary could be made (EEXIST
    // when no free name turned up).
    int Error() const { return error_; }
    // The temporary, for writers that open it by name; empty on an error.
    const std::u16string& TemporaryPath() const { return temporary_; }
    // The temporary's descriptor, open for writing; -1 on an error. Commit
    // and the destructor close it.
    int Descriptor() const { return fd_; }

    // Writes the bytes at the temporary's end, all of them: 0, or the C
    // library's error (the error of the construction when there was one).
    int Write(std::span<const uint8_t> bytes);

    // Closes the temporary and puts it in the target's place: 0, or the C
    // library's error (the temporary then goes). Without replace a file at
    // the target, also one that came while the write ran, refuses it.
    int Commit(bool replace);

private:
    void Forget();

    std::u16string target_; // links followed
    std::u16string temporary_;
    void* note_ = nullptr;
    int fd_ = -1;
    int error_ = 0;
};
