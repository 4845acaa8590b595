// The tables that say which libraries loaded on first use each format and
// operation calls: a library the build found ImgLib calling that no row
// names would be called unchecked, and a name that matches no library (a
// misspelling, a soname of another distribution) checks nothing.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "imglib/format.h"
#include "imglib/lazy_library.h"

namespace {

TEST(LibraryTable, EveryLibraryIsNamedAndEveryNameIsALibrary) {
    std::set<std::string> names;
    for (uint32_t row = 0; row <= ILGetFormatCount(); ++row)
        for (const char* const* name = ILGetFormatLibraries(row); *name; ++name)
            names.insert(*name);
    for (const ILOperationLibraries* row = ILOperationLibraryTable; row->user; ++row)
        for (const char* const* name = row->names; *name; ++name)
            names.insert(*name);

    std::set<std::string> matched;
    for (ILLazyLibrary* const* library = ILLazyLibraries; *library; ++library) {
        bool named = false;
        for (const std::string& name : names)
            if (ILIsLibraryNamed(*library, name.c_str())) {
                named = true;
                matched.insert(name);
            }
        EXPECT_TRUE(named) << (*library)->soname << " is checked by no format or operation";
    }
    for (const std::string& name : names)
        EXPECT_TRUE(matched.count(name)) << name << " names no library ImgLib calls";
}

} // namespace
