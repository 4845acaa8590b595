#include "viewer/logic/gallery_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Names = std::vector<std::u16string>;

// Each picture gets a thumbnail file of its own: the name without its
// extension where no other picture of the gallery shares that stem, the
// whole name where one does, a number where even that is taken (the file
// system may not tell letters' cases apart).
TEST(GalleryNames, EachPictureGetsAThumbnailOfItsOwn) {
    struct Case {
        Names entries, thumbnails;
    } cases[] = {
        {{u"a#1.jpg", u"b.png", u"noext"}, {u"a#1.png", u"b.png", u"noext.png"}},
        {{u"a.jpg", u"a.png", u"a.tif"}, {u"a.jpg.png", u"a.png.png", u"a.tif.png"}},
        {{u"Oma.jpg", u"b.png", u"OMA.tif"}, {u"Oma.jpg.png", u"b.png", u"OMA.tif.png"}},
        // Letters beyond A-Z fold too (accented, Greek with tonos, final
        // sigma): a FAT stick or a share holds one file of each pair.
        {{u"\u00C4pfel.jpg", u"\u00E4pfel.png"}, {u"\u00C4pfel.jpg.png", u"\u00E4pfel.png.png"}},
        {{u"\u03A3\u039F\u03A6\u038A\u0391\u03A3.jpg", u"\u03C3\u03BF\u03C6\u03AF\u03B1\u03C2.png"},
         {u"\u03A3\u039F\u03A6\u038A\u0391\u03A3.jpg.png",
          u"\u03C3\u03BF\u03C6\u03AF\u03B1\u03C2.png.png"}},
        {{u"v1.2.jpg", u"v1.jpg"}, {u"v1.2.png", u"v1.png"}},
        // "a.jpg.tif" alone has the stem "a.jpg", which the pair took.
        {{u"a.jpg", u"a.png", u"a.jpg.tif"}, {u"a.jpg.png", u"a.png.png", u"a.jpg (2).png"}},
        {{u"a.png.png", u"a.png", u"a.jpg"}, {u"a.png.png", u"a (2).png", u"a.jpg.png"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GalleryThumbnailNames(c.entries), c.thumbnails);
}

} // namespace
