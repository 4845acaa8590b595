// A file the viewer writes whole or not at all: its bytes go to a temporary
// beside the target, in the form the library's saves take, and the
// temporary is renamed over the target once whole. So a write that fails or
// is cut leaves a file of the target's name as it was, and the write is
// noted for its lifetime (WriteNote), so that what a crash left goes at the
// next start. Paths are library paths; a target that is a symbolic link is
// written through, as the library saves.
#pragma once

#include <cstdint>
#include <string>

#include "viewer/logic/save_temporaries.h"

class FileReplacement {
public:
    // Notes the write and makes the temporary, empty and open for writing.
    // A folder at the target, or a file there that cannot be written,
    // refuses it.
    explicit FileReplacement(const std::u16string& target);
    // The temporary goes unless it was put in place.
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // 0, or the C library's error when no temporary could be made.
    int Error() const { return error_; }
    // The temporary, for writers that open it by name; empty on an error.
    const std::u16string& TemporaryPath() const { return temporary_; }
    // The temporary's descriptor, open for writing; -1 on an error. Commit
    // and the destructor close it.
    int Descriptor() const { return fd_; }

    // Closes the temporary and puts it in the target's place: 0, or the C
    // library's error (the temporary then goes). Without replace a file at
    // the target, also one that came while the write ran, refuses it.
    int Commit(bool replace);

private:
    WriteNote note_;
    std::u16string target_; // links followed
    std::u16string temporary_;
    int fd_ = -1;
    int error_ = 0;
};
