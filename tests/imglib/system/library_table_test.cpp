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

// A library that cannot be loaded is said in our words, never the dynamic
// loader's (its file's path, "cannot open shared object file", "failed to
// map segment from shared object"): missing, and, in a child whose address
// space has no room left, out of memory.
TEST(LibraryTable, LoadFailuresAreOurWords) {
    char reason[256];
    ILLazyLibrary missing{"libvx-missing.so.1", nullptr, 0, nullptr};
    EXPECT_EQ(ILUseLazyLibrary(&missing, reason, sizeof reason), IL_UNSUPPORTED_FORMAT);
    EXPECT_STREQ(reason, "libvx-missing.so.1 is missing or damaged");

    // A codec library this process has not mapped.
    const char* soname = nullptr;
    for (ILLazyLibrary* const* library = ILLazyLibraries; *library; ++library)
        if (ILIsLibraryNamed(*library, "libtiff")) soname = (*library)->soname;
    ASSERT_NE(soname, nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ILLazyLibrary tiff{soname, nullptr, 0, nullptr};
        unsigned long pages = 0;
        if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%lu", &pages) != 1) pages = 0;
            std::fclose(statm);
        }
        const rlim_t room = pages * sysconf(_SC_PAGESIZE) + (64 << 10);
        const rlimit limit{room, room};
        if (!pages || setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
        char text[256] = {};
        const ILResult r = ILUseLazyLibrary(&tiff, text, sizeof text);
        if (r == IL_OK) _exit(2); // mapped after all
        _exit(r == IL_OUT_OF_MEMORY && std::strcmp(text, soname) == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) >= 2) GTEST_SKIP() << "the library could be mapped";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
