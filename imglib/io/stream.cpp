// Opening files with the library's checks and messages; the file streams.
#include "imglib/io/stream.h"

#include <cerrno>

#include "imglib/metadata/info.h"
#include "imglib/io/path.h"

namespace {

// The origin 0, 1 or 2 maps to SEEK_SET, SEEK_CUR or SEEK_END; any other origin, or a null file,
// gives false without touching a stream.
bool SeekFile(FILE* file, int64_t offset, int origin) {
    static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (!file || origin < 0 || origin > 2) return false;
    return fseeko(file, static_cast<off_t>(offset), kWhence[origin]) == 0;
}

} // namespace

ILResult ILOpenRead(ILHandle* h, const char16_t* path, FILE** fileOut, ILInfo* info,
                    uint64_t* sizeOut) {
    // Cleared first, so that every early return below leaves the caller a null stream.
    if (fileOut) *fileOut = nullptr;
    ILPathStat st{};
    if (!ILPathStatOf(path, &st)) return ILReportErrno(h, true);
    // A folder opens "rb" on some systems and then fails every read.
    if (st.isDirectory) {
        errno = EISDIR;
        return ILReportErrno(h, true);
    }
    // The checks run on the stat result, before any open: a path that cannot be stat'd, a folder,
    // an empty file or one under 12 bytes is refused with its own message and no stream is made.
    if (st.size == 0) return ILReportEmptyFile(h);
    // No format's header fits in fewer bytes; the header itself may be sound.
    if (st.size < 12) {
        // The size is below 12 here, so the cast to unsigned loses nothing.
        ILErrorF(h, "File of %u bytes is too short to be an image", static_cast<unsigned>(st.size));
        return IL_INVALID_HEADER;
    }
    // sizeOut is written before the open, so it holds the size even when fopen then fails; info is
    // cleared and filled only after a successful open.
    if (sizeOut) *sizeOut = st.size;
    if (fileOut) {
        *fileOut = ILPathOpen(path, "rb");
        if (!*fileOut) return ILReportErrno(h, true);
    }
    if (info) {
        ILClearInfo(info);
        info->fileSize = static_cast<int64_t>(st.size);
        info->created = st.created;
        info->modified = st.modified;
    }
    return IL_OK;
}

// The stream goes into the caller's ILFilePtr on every path, a null one on failure, so the caller
// never has to close it by hand.
ILResult ILOpenReadOwned(ILHandle* h, const char16_t* path, ILFilePtr* fileOut, ILInfo* info,
                         uint64_t* sizeOut) {
    FILE* opened = nullptr;
    const ILResult result = ILOpenRead(h, path, &opened, info, sizeOut);
    fileOut->reset(opened);
    return result;
}

ILResult ILOpenWrite(ILHandle* h, const char16_t* path, FILE** fileOut) {
    if (!fileOut) return IL_BAD_ARGUMENT;
    *fileOut = ILPathOpen(path, "wb");
    if (!*fileOut) return ILReportErrno(h, false);
    return IL_OK;
}

ILResult ILFileReader::Open(ILHandle* h, const char16_t* path, ILInfo* info) {
    // Closing first lets a reader be reopened without leaking its earlier stream.
    Close();
    return ILOpenRead(h, path, &file, info, &size);
}

void ILFileReader::Close() {
    if (file) {
        std::fclose(file);
        file = nullptr;
    }
}

bool ILFileReader::Seek(int64_t offset, int origin) {
    return SeekFile(file, offset, origin);
}

size_t ILFileReader::Read(void* buffer, size_t n) {
    return file ? std::fread(buffer, 1, n, file) : 0;
}

int64_t ILFileReader::Tell() {
    return file ? ftello(file) : -1;
}

ILFileReader::~ILFileReader() {
    Close();
}

ILResult ILFileWriter::Open(ILHandle* h, const char16_t* path) {
    Close();
    return ILOpenWrite(h, path, &file);
}

bool ILFileWriter::Close() {
    if (!file) return true;
    // fclose's result is returned so that a failed final flush shows, and file is nulled either
    // way, so a second Close returns true.
    const bool ok = std::fclose(file) == 0;
    file = nullptr;
    return ok;
}

size_t ILFileWriter::Write(const void* buffer, size_t n) {
    return file ? std::fwrite(buffer, 1, n, file) : 0;
}

bool ILFileWriter::Seek(int64_t offset, int origin) {
    return SeekFile(file, offset, origin);
}

int ILFileWriter::Flush() {
    // A writer with no open file also answers IL_WRITE_FAILED.
    return file && std::fflush(file) == 0 ? 0 : IL_WRITE_FAILED;
}

int64_t ILFileWriter::Tell() {
    return file ? ftello(file) : -1;
}

ILFileWriter::~ILFileWriter() {
    Close();
}
