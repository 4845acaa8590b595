// Codec libraries loaded when first needed instead of at process start: a
// program that reads one JPEG does not map and relocate the TIFF, OpenEXR,
// RAW and metadata libraries it never uses. The build writes a record for
// every such library with the functions ImgLib calls in it (imglib/generate/
// lazy_stubs.cpp). Where the processor and tool chain allow, it also writes
// an entry of each function's name that jumps through a slot, so that the
// program starts without the libraries; elsewhere (and in the fuzz builds)
// the libraries are linked outright and the records serve the same checks.
//
// Nothing calls into such a library before checking it: a format's row
// names the libraries its codec always calls (ILFormat::libraries), which
// the dispatcher checks before the codec runs; the libraries a file may or
// may not need (colour management, the metadata parsers) and those of the
// operations outside the format table are checked where they are used, by
// their ILLibraryUse. A library that is missing or lacks a function fails
// what needs it with a message naming it (metadata it cannot read is left
// out with one warning instead), and the rest go on working.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "imglib/handle.h"

struct ILLazyLibrary {
    const char* soname;
    const char* const* names; // the functions ImgLib calls, in slot order
    uint32_t count;
    void** slots;                   // the entries' slots; null where the library is linked
    std::atomic<bool> ready{false}; // loaded, every function found
};

// Every record, ended by a null.
extern ILLazyLibrary* const ILLazyLibraries[];

// Loads the library and finds every function ImgLib calls in it, filling
// the slots; IL_OK at once when that was done before. Otherwise the
// loader's reason in reason and IL_UNSUPPORTED_FORMAT, or IL_OUT_OF_MEMORY
// with the library's soname in reason when the loader ran out of memory at
// any step (its own allocations, mapping the library or a dependency); the
// next call tries again.
ILResult ILUseLazyLibrary(ILLazyLibrary* library, char* reason, size_t size);

// The name tables call a library by: its soname up to the first '.' or '-'
// ("libtiff" for libtiff.so.6, "libOpenEXR" for libOpenEXR-3_1.so.30).
bool ILIsLibraryNamed(const ILLazyLibrary* library, const char* name);

// A list of libraries by name (see ILIsLibraryNamed), ended by a null.
using ILLibraryList = const char* const*;
inline constexpr const char* ILNoLibraries[] = {nullptr};

// The users of libraries outside the format rows, each checked where it is
// used rather than for every file of a format.
enum class ILLibraryUse : uint8_t {
    WriteText,        // the built-in text rasteriser: FreeType and fontconfig
    ColourManagement, // profiles and transforms: lcms2
    Exif,             // the EXIF parser and tag titles
    Iptc,             // the IPTC parser and dataset titles
    Xmp,              // the XMP toolkit
    // The version report, one library each, where it reads a library that no
    // format row or use above names alone.
    ZlibVersion,
    OpenExrVersion, // the version lives in the OpenEXR core, not in the row's library
    FreeTypeVersion,
    FontconfigVersion,
};
// One past the last use.
inline constexpr uint32_t IL_LIBRARY_USE_COUNT =
    static_cast<uint32_t>(ILLibraryUse::FontconfigVersion) + 1;

// The libraries the use calls; null for a value that is no use.
ILLibraryList ILGetUseLibraries(ILLibraryUse use);

// Checks the named libraries in turn: IL_OK, or the loader's reason for the
// first that cannot be used in reason and -3 (or -100 when it could not be
// mapped for want of memory). A name that no record carries needs no check:
// ImgLib calls nothing in that library. A null list is a fault of the
// caller: -2.
ILResult ILCheckLibraries(ILLibraryList names, char* reason, size_t size);

// As ILCheckLibraries, with one message naming the library on failure.
ILResult ILUseLibraries(ILHandle* h, ILLibraryList names);
ILResult ILUseLibraries(ILHandle* h, ILLibraryUse use);

// A library a file's colours or metadata needed could not be mapped for want
// of memory: one error naming it, and the load under way (if any) answers
// -100, since it cannot give what the file holds.
void ILLibraryWantsMemory(ILHandle* h, const char* soname);

// For metadata a file carries: true when the use's libraries can be used;
// otherwise false, with one warning that the metadata (what, e.g. "XMP") is
// left out and the loader's reason, or for want of memory as
// ILLibraryWantsMemory tells it.
bool ILUseMetadataLibraries(ILHandle* h, ILLibraryUse use, const char* what);

// The address of function index of the library, for an entry's first call.
// Every caller is behind one of the checks above, so the library is ready;
// a call that no check let through is a fault of ImgLib itself at a place
// that cannot answer, and the process ends with the loader's message.
extern "C" __attribute__((visibility("hidden"))) void* ILLazyBind(ILLazyLibrary* library,
                                                                  uint32_t index);
