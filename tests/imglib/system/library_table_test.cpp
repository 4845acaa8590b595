// The tables that say which libraries loaded on first use each format and
// each use outside the format table calls: a library the build found ImgLib
// calling that no row names would be called unchecked, and a name that
// matches no library (a misspelling, a soname of another distribution)
// checks nothing. Which libraries a load or save really maps is held to the
// rows by the iltool tests (tests/tools/iltool_test.cpp).
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "imglib/format.h"
#include "imglib/format_id.h"
#include "imglib/system/lazy_library.h"

namespace {

TEST(LibraryTable, EveryLibraryIsNamedAndEveryNameIsALibrary) {
    std::set<std::string> names;
    for (uint32_t row = 0; row <= ILGetFormatCount(); ++row) {
        ASSERT_NE(ILGetFormatRow(row).libraries, nullptr) << ILGetFormatRow(row).description;
        for (const char* const* name = ILGetFormatRow(row).libraries; *name; ++name)
            names.insert(*name);
    }
    for (uint32_t use = 0; use < IL_LIBRARY_USE_COUNT; ++use) {
        const ILLibraryList list = ILGetUseLibraries(static_cast<ILLibraryUse>(use));
        ASSERT_NE(list, nullptr) << "use " << use;
        for (const char* const* name = list; *name; ++name)
            names.insert(*name);
    }

    std::set<std::string> matched;
    for (ILLazyLibrary* const* library = ILLazyLibraries; *library; ++library) {
        bool named = false;
        for (const std::string& name : names)
            if (ILIsLibraryNamed(*library, name.c_str())) {
                named = true;
                matched.insert(name);
            }
        EXPECT_TRUE(named) << (*library)->soname << " is checked by no format or use";
    }
    for (const std::string& name : names)
        EXPECT_TRUE(matched.count(name)) << name << " names no library ImgLib calls";
}

// A missing list is the caller's fault, not a list that needs nothing; a use
// past the table has no list.
TEST(LibraryTable, NoListIsAnError) {
    ILHandle* h = ILCreateHandle("test");
    EXPECT_EQ(ILUseLibraries(h, ILLibraryList{nullptr}), IL_BAD_ARGUMENT);
    EXPECT_EQ(ILUseLibraries(h, static_cast<ILLibraryUse>(IL_LIBRARY_USE_COUNT)), IL_BAD_ARGUMENT);
    EXPECT_EQ(ILUseLibraries(h, ILNoLibraries), IL_OK);
    EXPECT_EQ(ILGetFormatRowOf(IL_FORMAT_PNG).id, IL_FORMAT_PNG);
    EXPECT_EQ(ILGetFormatRowOf(IL_FORMAT_PNG | 1).id, IL_FORMAT_PNG);
    EXPECT_EQ(ILGetFormatRowOf(0xFFF0).id, 0u);
    ILDestroyHandle(h);
}

// How much of the heap is free when the address space runs out decides
// which of the loader's steps fails first: its own allocations (a heap full
// to the last small block, or with only small holes left), the mapping of
// the library's file or one of its dependencies.
enum class HeapLeft { AsItIs, NoBlock, SmallHoles };
void* volatile g_kept = nullptr;

// In a child whose address space has `room` bytes left beyond what it maps
// now: 0 when loading the library answers out of memory naming it, 1 for
// any other failure, 2 when it loads after all.
int LoadWithRoomLeft(const char* soname, HeapLeft heap, rlim_t room) {
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        ILLazyLibrary library{soname, nullptr, 0, nullptr};
        unsigned long pages = 0;
        if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%lu", &pages) != 1) pages = 0;
            std::fclose(statm);
        }
        const rlim_t limit = pages * sysconf(_SC_PAGESIZE) + room;
        const rlimit as{limit, limit};
        if (!pages || setrlimit(RLIMIT_AS, &as) != 0) _exit(3);
        if (heap != HeapLeft::AsItIs) {
            const size_t block = heap == HeapLeft::NoBlock ? 16 : 4096;
            // Chained, so that the blocks are kept (and not optimised away).
            while (void* kept = std::malloc(block)) {
                *static_cast<void**>(kept) = g_kept;
                g_kept = kept;
            }
        }
        char text[256] = {};
        const ILResult r = ILUseLazyLibrary(&library, text, sizeof text);
        if (r == IL_OK) _exit(2);
        _exit(r == IL_OUT_OF_MEMORY && std::strcmp(text, soname) == 0 ? 0 : 1);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// A library that cannot be loaded is said in our words, never the dynamic
// loader's (its file's path, "cannot open shared object file", "failed to
// map segment from shared object", "cannot create shared object descriptor",
// "out of memory"): missing, or out of memory naming the library wherever
// the loader ran out, whatever the heap held.
TEST(LibraryTable, LoadFailuresAreOurWords) {
    char reason[256];
    ILLazyLibrary missing{"libvx-missing.so.1", nullptr, 0, nullptr};
    EXPECT_EQ(ILUseLazyLibrary(&missing, reason, sizeof reason), IL_UNSUPPORTED_FORMAT);
    EXPECT_STREQ(reason, "libvx-missing.so.1 is missing or damaged");

    // A codec library this process has not mapped, with its dependencies.
    const char* soname = nullptr;
    for (ILLazyLibrary* const* library = ILLazyLibraries; *library; ++library)
        if (ILIsLibraryNamed(*library, "libtiff")) soname = (*library)->soname;
    ASSERT_NE(soname, nullptr);
    if (LoadWithRoomLeft(soname, HeapLeft::AsItIs, 0) == 2)
        GTEST_SKIP() << soname << " is mapped already";
    // With the heap as it is, room from none to enough for the library and
    // its dependencies; a full heap leaves the loader nothing of any room.
    int outOfMemory = 0;
    for (rlim_t room = 0; room <= rlim_t{64} << 20; room += 128 << 10) {
        const int answer = LoadWithRoomLeft(soname, HeapLeft::AsItIs, room);
        ASSERT_GE(answer, 0);
        if (answer == 2) break;
        EXPECT_EQ(answer, 0) << (room >> 10) << " KB of room";
        outOfMemory += answer == 0;
    }
    EXPECT_GT(outOfMemory, 0);
#ifndef __SANITIZE_ADDRESS__ // the sanitizer's allocator ends the process instead
    for (const HeapLeft heap : {HeapLeft::NoBlock, HeapLeft::SmallHoles})
        EXPECT_EQ(LoadWithRoomLeft(soname, heap, 1 << 20), 0) << "heap " << static_cast<int>(heap);
#endif
}

} // namespace
