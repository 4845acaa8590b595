/*
 * Checks the warning texts shown for a save format and a pixel type, and which formats have
 * options. FormatLimitsText returns an empty string when the image fits the format. Its last
 * argument says the image carries metadata texts, which adds a note for formats that drop them.
 */
#include "viewer/logic/format_limits.h"

#include <gtest/gtest.h>

// Each case pairs a format id with a pixel type; a type the format can take, such as IL_INDEX8 for
// 0x20, gives no text.
TEST(FormatLimits, TextsByFormatAndPixelType) {
    struct Case {
        uint32_t format;
        ILPixelType type;
        const char* text;
    };
    const Case cases[] = {
        {0x20, IL_BGR8, "Selected format supports only indexed 8 bps colors"},
        {0x20, IL_INDEX8, ""},
        {0x10, IL_BGRA8, "Selected format does not support alpha channels"},
        {0x10, IL_BGRX8, "Selected format does not support alpha channels"},
        {0x50, IL_RGBA16, "Selected format supports only 8 bps and no alpha channels"},
        {0x50, IL_GREY8, ""},
        {0x80, IL_BGRA8, ""},
        {0x140, IL_RGB16, "Selected format supports only 8 bps"},
        {0x40, IL_RGBA16, ""},
        {0x40, IL_RGB_FLOAT, "Selected format supports only 16 bps"},
        {0x130, IL_GREY_A8, "Selected format supports alpha channels only with 8bps RGB"},
        {0x130, IL_BGRA8, ""},
        {0xE0, IL_GREY_A8, "Selected format does not support grayscale with alpha channels"},
        {0xE0, IL_RGBA16, ""},
        {0x70, IL_RGB_FLOAT, ""},
        {0x90, IL_BGRA8, "Selected format does not support alpha channels"},
    };
    // The format is streamed in hex, so a failing case names its id as written in the table.
    for (const Case& c : cases)
        EXPECT_EQ(FormatLimitsText(c.format, c.type, false), c.text)
            << std::hex << c.format << " " << c.type;
}

// Typed texts go whole into the formats that carry texts; the others, and a
// PFM header, would drop them, which the line says before the save.
TEST(FormatLimits, FormatsThatDropTheTexts) {
    struct Case {
        uint32_t format;
        ILPixelType type;
        const char* text;
    };
    // When the type also breaks a limit, the texts note is appended after a semicolon to the
    // type's own message. The PNM id keeps the texts for RGB16 but not for float samples, which
    // the test's comment ties to a PFM header.
    const Case cases[] = {
        {0x51, IL_BGR8, ""},  // JPEG comments
        {0x40, IL_BGR8, ""},  // PNG zTXt and iTXt
        {0x70, IL_BGR8, ""},  // TIFF tags
        {0x60, IL_BGR8, ""},  // JPEG 2000 comments
        {0xE0, IL_BGR8, ""},  // JPEG XR tags
        {0x110, IL_BGR8, ""}, // OpenEXR attributes
        {0x90, IL_RGB16, ""}, // PNM header comments
        {0x90, IL_RGB_FLOAT, "Selected format does not store the metadata texts"},
        {0x10, IL_BGR8, "Selected format does not store the metadata texts"},
        {0x140, IL_BGR8, "Selected format does not store the metadata texts"},
        {0x10, IL_BGRA8, "Selected format does not support alpha channels; no metadata texts"},
        {0x130, IL_GREY_A8,
         "Selected format supports alpha channels only with 8bps RGB; no metadata texts"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatLimitsText(c.format, c.type, true), c.text)
            << std::hex << c.format << " " << c.type;
}

TEST(FormatLimits, SgiAndCineonHaveNoOptions) {
    // 0x51 differs from 0x50 only in its variant bits and still has options.
    EXPECT_FALSE(HasFormatOptions(0xB0));
    EXPECT_FALSE(HasFormatOptions(0x120));
    EXPECT_TRUE(HasFormatOptions(0x51)); // a codec variant of JPEG
}
