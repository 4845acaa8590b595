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
        {{u"v1.2.jpg", u"v1.jpg"}, {u"v1.2.png", u"v1.png"}},
        // "a.jpg.tif" alone has the stem "a.jpg", which the pair took.
        {{u"a.jpg", u"a.png", u"a.jpg.tif"}, {u"a.jpg.png", u"a.png.png", u"a.jpg (2).png"}},
        {{u"a.png.png", u"a.png", u"a.jpg"}, {u"a.png.png", u"a (2).png", u"a.jpg.png"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GalleryThumbnailNames(c.entries), c.thumbnails);
}

} // namespace
