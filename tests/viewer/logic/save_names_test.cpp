#include "viewer/logic/save_names.h"

#include <gtest/gtest.h>

#include "viewer/logic/text_utils.h"

TEST(SaveNames, ProposedNameCutsOnlyTheFileNamesExtension) {
    EXPECT_EQ(ProposedSaveName(u"C:\\pics\\photo.jpeg"), u"C:\\pics\\photo");
    EXPECT_EQ(ProposedSaveName(u"C:\\my.pics\\photo"), u"C:\\my.pics\\photo");
    EXPECT_EQ(ProposedSaveName(u"Clipboard_001"), u"Clipboard_001");
}

// The format's extension replaces an image extension the chosen name ends
// in; any other dot belongs to the name. The proposed name, whose extension
// is already off, keeps all of it.
TEST(SaveNames, TheFormatsExtensionReplacesOnlyAnImageExtension) {
    struct Case {
        const char16_t* chosen;
        const char16_t* proposed; // the file name the dialog proposed
        const char16_t* extension;
        const char16_t* written;
        const char16_t* own = u""; // the open file's extension
    } cases[] = {
        {u"C:\\a\\photo.jpeg", u"", u"jpg", u"C:\\a\\photo.jpg"},
        {u"C:\\a\\photo.PNG", u"", u"tif", u"C:\\a\\photo.tif"},
        {u"C:\\a.b\\photo", u"", u"png", u"C:\\a.b\\photo.png"},
        {u"C:\\a\\v1.2", u"v1.2", u"jpg", u"C:\\a\\v1.2.jpg"},
        {u"C:\\a\\v1.2", u"", u"jpg", u"C:\\a\\v1.2.jpg"},
        {u"C:\\a\\2025.06.01", u"", u"webp", u"C:\\a\\2025.06.01.webp"},
        {u"C:\\a\\Strand bei \u00C6r\u00F8. Sonnenuntergang",
         u"Strand bei \u00C6r\u00F8. Sonnenuntergang", u"webp",
         u"C:\\a\\Strand bei \u00C6r\u00F8. Sonnenuntergang.webp"},
        {u"C:\\a\\notes.txt", u"", u"png", u"C:\\a\\notes.txt.png"},
        // A raw file's JPEG ("IMG_1.CR2.jpg") proposes "IMG_1.CR2": kept,
        // also in another folder, beside the camera's own "IMG_1.jpg".
        {u"C:\\a\\IMG_1.CR2", u"IMG_1.CR2", u"jpg", u"C:\\a\\IMG_1.CR2.jpg"},
        {u"D:\\b\\IMG_1.CR2", u"IMG_1.CR2", u"png", u"D:\\b\\IMG_1.CR2.png"},
        // Typed over, the image extension is the user's own choice of name.
        {u"C:\\a\\IMG_1.CR2", u"IMG_1", u"jpg", u"C:\\a\\IMG_1.jpg"},
        {u"C:\\a\\v1.2.jpg", u"v1.2", u"webp", u"C:\\a\\v1.2.webp"},
        // The proposed name in the open file's own format is that file as
        // it is spelled; another format, or a name typed over, is not.
        {u"C:\\a\\Oma", u"Oma", u"jpg", u"C:\\a\\Oma.JPG", u"JPG"},
        {u"C:\\a\\name", u"name", u"jpg", u"C:\\a\\name.JPEG", u"JPEG"},
        {u"C:\\a\\name", u"name", u"tif", u"C:\\a\\name.tif", u"JPEG"},
        {u"C:\\a\\oma", u"Oma", u"jpg", u"C:\\a\\oma.jpg", u"JPG"},
        {u"C:\\a\\name.jpeg", u"name", u"jpg", u"C:\\a\\name.jpg", u"JPEG"},
        // The format's own extension typed in other letters stays as typed:
        // "OMA.jpg" is another file than the "OMA.JPG" asked for.
        {u"C:\\a\\OMA.JPG", u"Oma", u"jpg", u"C:\\a\\OMA.JPG", u"JPG"},
        {u"C:\\a\\bild.PNG", u"", u"png", u"C:\\a\\bild.PNG"},
        {u"C:\\a\\bild.Png", u"bild", u"png", u"C:\\a\\bild.Png"},
        {u"C:\\a\\scan", u"scan", u"pnm", u"C:\\a\\scan.pnm", u"PPM"},
        {u"C:\\a\\scan", u"scan", u"pfm", u"C:\\a\\scan.PFM", u"PFM"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ForceExtension(c.chosen, c.proposed, c.extension, IsImageExtension, c.own),
                  c.written)
            << std::string(c.chosen, c.chosen + std::char_traits<char16_t>::length(c.chosen));

    EXPECT_EQ(SaveExtension(0x90, IL_RGB_FLOAT, "pnm"), u"pfm");
    EXPECT_EQ(SaveExtension(0x90, IL_GREY_HALF, "pnm"), u"pfm");
    EXPECT_EQ(SaveExtension(0x90, IL_RGB16, "pnm"), u"pnm");
    EXPECT_EQ(SaveExtension(0x50, IL_RGB_FLOAT, "jpg"), u"jpg");
}

// The action lists' dialog forces its own extension over only its own.
TEST(SaveNames, AnActionListKeepsEveryDotOfItsName) {
    struct Case {
        std::u16string chosen, written;
    } cases[] = {
        {u"C:\\a\\edits.VXA", u"C:\\a\\edits.vxa"},
        {u"C:\\a\\edits", u"C:\\a\\edits.vxa"},
        {u"C:\\a\\set.v2", u"C:\\a\\set.v2.vxa"},
        {u"C:\\a\\edits.png", u"C:\\a\\edits.png.vxa"},
        {u"C:\\a.vxa\\edits", u"C:\\a.vxa\\edits.vxa"},
    };
    for (Case& c : cases) {
        SetActionListExtension(c.chosen);
        EXPECT_EQ(c.chosen, c.written);
    }
}
