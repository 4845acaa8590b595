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
// A format row checks its codec's libraries before its codec runs: a
// library that is missing or lacks a function fails that format's loads and
// saves with a message, and the other formats go on working.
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
    const char* codec;              // the format whose files alone call it ("tiff"), or null
    std::atomic<bool> ready{false}; // loaded, every function found
};

// Every record, ended by a null.
extern ILLazyLibrary* const ILLazyLibraries[];

// Loads the library and finds every function ImgLib calls in it, filling
// the slots; true at once when that was done before. False, and the
// loader's reason in reason, when the library cannot be loaded or lacks a
// function; the next call tries again.
bool ILUseLazyLibrary(ILLazyLibrary* library, char* reason, size_t size);

// True when the library that has the function can be used (see above), or
// when no library loaded on first use has it.
bool ILUseLibraryOf(const char* function);

// The name the format row's codec files start with under imglib/formats/
// ("tiff"); "" for the terminating row (imglib/dispatch/format_table.cpp).
const char* ILGetFormatCodecFiles(uint32_t row);

// Checks the libraries of the format whose codec files are named codec
// ("tiff" for formats/tiff_*.cpp); -3 and one message naming the library
// and the loader's reason for the first one that cannot be used.
ILResult ILUseCodecLibraries(ILHandle* h, const char* codec);

// The address of function index of the library, for an entry's first call.
// A library that no check let through is a broken installation at a place
// that cannot answer: the process ends with the loader's message.
extern "C" __attribute__((visibility("hidden"))) void* ILLazyBind(ILLazyLibrary* library,
                                                                  uint32_t index);
