// Codec libraries loaded when first needed instead of at process start: a
// program that reads one JPEG does not map and relocate the TIFF, OpenEXR,
// RAW and metadata libraries it never uses. The build writes a record for
// every such library with the functions ImgLib calls in it (imglib/generate/
// lazy_stubs.cpp). Where the processor and tool chain allow, it also writes
// an entry of each function's name that jumps through a slot, so that the
// program starts without the libraries; elsewhere (and in the sanitizer
// builds) the libraries are linked outright and the records serve the same
// checks.
//
// Nothing calls into such a library before checking it: a format's row
// names every library its codec calls, its own and the shared ones (colour
// profiles, metadata), and the dispatcher checks them before the codec runs;
// the operations outside the format table check theirs (kOperationLibraries
// in lazy_library.cpp). A library that is missing or lacks a function fails
// the loads, saves and operations that need it with a message naming it,
// and the rest go on working.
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
// when the library could not be mapped for want of memory; the next call
// tries again.
ILResult ILUseLazyLibrary(ILLazyLibrary* library, char* reason, size_t size);

// The name tables call a library by: its soname up to the first '.' or '-'
// ("libtiff" for libtiff.so.6, "libOpenEXR" for libOpenEXR-3_1.so.30).
bool ILIsLibraryNamed(const ILLazyLibrary* library, const char* name);

// True when the library that has the function can be used (see above), or
// when no library loaded on first use has it.
bool ILUseLibraryOf(const char* function);

// The libraries that a format row's codec calls, by name, ended by a null
// (imglib/dispatch/format_table.cpp); none for the terminating row.
const char* const* ILGetFormatLibraries(uint32_t row);

// A user outside the format table and the libraries it calls.
struct ILOperationLibraries {
    const char* user;
    const char* const* names; // ended by a null
};
// Every such user, ended by a row whose user is null.
extern const ILOperationLibraries ILOperationLibraryTable[];
// The row of that user ("Write Text").
const char* const* ILGetOperationLibraries(const char* user);

// Checks the named libraries (a null-ended list) in turn: IL_OK, or one
// message naming the first that cannot be used with the loader's reason and
// -3 (or -100 when it could not be mapped for want of memory). A name that
// no record carries needs no check: ImgLib calls nothing in that library.
ILResult ILUseLibraries(ILHandle* h, const char* const* names);

// The address of function index of the library, for an entry's first call.
// Every caller is behind one of the checks above, so the library is ready;
// a call that no check let through is a fault of ImgLib itself at a place
// that cannot answer, and the process ends with the loader's message.
extern "C" __attribute__((visibility("hidden"))) void* ILLazyBind(ILLazyLibrary* library,
                                                                  uint32_t index);
