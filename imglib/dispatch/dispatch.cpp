// Load and save dispatch through the format table.
#include <cerrno>
#include <new>
#include <string>

#include "imglib/caught_exception.h"
#include "imglib/format.h"
#include "imglib/io/path.h"
#include "imglib/io/replacement.h"
#include "imglib/load_outcome.h"
#include "imglib/system/lazy_library.h"
#include "imglib/message_path.h"

namespace {

// Runs a codec; exceptions end here, as failures reported through the handle.
template <typename Call>
ILResult RunCodec(ILHandle* h, Call&& call) {
    try {
        return call();
    } catch (...) {
        return ILReportCaughtException(h);
    }
}

// Saves through a temporary file that replaces the target only on success.
ILResult SaveReplacing(ILHandle* h, ILSaveProc save, const char16_t* givenPath,
                       const ILImage* image, const ILInfo* info) {
    ILFileReplacement file(givenPath);
    // An EEXIST from the replacement is reported as an open failure; any other error code goes
    // into errno so that ILReportErrno can report it.
    if (file.Error() == EEXIST) return ILReportOpenFailed(h, false);
    if (file.Error()) {
        errno = file.Error();
        return ILReportErrno(h, false);
    }
    const std::u16string& temp = file.TemporaryPath();
    const ILMessagePathScope naming(ILPathToUtf8(temp.c_str()).value_or(""),
                                    ILPathForMessage(givenPath));
    const ILResult result = RunCodec(h, [&] { return save(h, temp.c_str(), image, info); });
    // Returning here skips Commit, so a failed codec never replaces the target.
    if (result != IL_OK) return result;
    if (const int error = file.Commit(true)) {
        errno = error;
        return ILReportErrno(h, false);
    }
    return IL_OK;
}

} // namespace

ILResult ILLoadImage(ILHandle* h, const char16_t* path, ILImage* image, ILInfo* info) {
    // Loading needs at least one of image and info; either alone may be null.
    if (!ILCheckHandle(h) || !path || (!image && !info)) return IL_BAD_ARGUMENT;
    const uint32_t index = ILFindFormatRow(path);
    const ILFormat& row = ILGetFormatRow(index);
    // Unknown extensions land on the terminator row, whose load is null, so they end here too.
    if (!row.load) return IL_UNSUPPORTED_FORMAT;
    ILResult result = ILUseLibraries(h, row.libraries);
    if (result == IL_OK) {
        // Messages that name the file keep their reason when its path is long.
        const ILMessagePathScope naming(ILPathToUtf8(path).value_or(""),
                                        ILPathForMessage(path));
        ILLoadOutcome outcome(h);
        result = RunCodec(h, [&] { return row.load(h, path, image, info); });
        // A recorded want of memory overrides the codec's result, even IL_OK.
        if (outcome.wantedMemory()) result = IL_OUT_OF_MEMORY;
        outcome.Finish(result);
    }
    // Reached whether or not the libraries loaded, so the module name is reset on every path past
    // the argument checks.
    ILSetModuleName(h, nullptr);
    // Only results below IL_OK clear the image; a result above it keeps what was loaded.
    if (image && result < IL_OK) ILClearImage(image);
    return result;
}

ILResult ILSaveImage(ILHandle* h, const char16_t* path, const ILImage* image, const ILInfo* info) {
    if (!ILCheckHandle(h) || !path || !image || !ILIsValidImage(image)) return IL_BAD_ARGUMENT;
    const uint32_t index = ILFindFormatRow(path);
    const ILFormat& row = ILGetFormatRow(index);
    if (!row.save) return IL_UNSUPPORTED_FORMAT;
    ILResult result = ILUseLibraries(h, row.libraries);
    // Codec exceptions are already turned into results by RunCodec, so this catch sees only
    // allocation failures around it, such as the path conversions and strings in SaveReplacing.
    try {
        if (result == IL_OK) result = SaveReplacing(h, row.save, path, image, info);
    } catch (const std::bad_alloc&) {
        result = ILReportOutOfMemory(h, 0);
    }
    ILSetModuleName(h, nullptr);
    return result;
}
