/*
 * Checks ILIsTemporaryName against a table: the true rows carry "~vx" and one to six digits,
 * either at the name's start or after a dot, followed by at most one extension. Each false row
 * breaks one of these rules: seven digits, no dot before the marker, no digits, a letter among the
 * digits, a second extension, or upper case.
 */
#include "imglib/io/replacement.h"

#include <gtest/gtest.h>

#include <string>

TEST(Replacement, TheTemporaryNames) {
    struct Row {
        const char16_t* name;
        bool temporary;
    } rows[] = {
        {u"real24mp.~vx522164.png", true},
        {u"Strand bei \u00C6r\u00F8. Sonnenuntergang.~vx7.webp", true},
        {u"~vx33.tif", true}, // beside a name near the limit
        {u"v1.2.~vx0.jpg", true},
        {u"noext.~vx12", true},
        {u"a.~vx1234567.png", false}, // seven digits
        {u"a~vx12.png", false},
        {u"a.~vx.png", false},
        {u"a.~vx1a.png", false},
        {u"a.~vx12.png.jpg", false},
        {u"a.~VX12.png", false},
        {u"photo.png", false},
        {u"~vx.png", false},
    };
    // On failure the name is printed with each UTF-16 unit narrowed to a char, so the failing row
    // can be seen.
    for (const Row& row : rows)
        EXPECT_EQ(ILIsTemporaryName(row.name), row.temporary)
            << std::string(row.name, row.name + std::char_traits<char16_t>::length(row.name));
}
