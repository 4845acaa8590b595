/*
 * Exercises the image record's life: allocation and row strides, clearing, moving and handing over
 * pixels and palettes, assignment, rectangular views, validity, setters, and building an image
 * from a caller's buffer. Most tests are tables of rows run under SCOPED_TRACE, so a failure names
 * its row. Pattern fills buffers so copied bytes can be compared, and IsZeroed is the shape every
 * cleared or refused record must take. Ownership is checked through ownsData and ownsPalette, and
 * by writing into pixels or palettes after another record was cleared, so a buffer freed too early
 * would be touched.
 */
#include <cstring>
#include <memory>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "imglib/convert/converter.h"
#include "imglib/image.h"
#include "imglib/memory_owner.h"
#include "support/owners.h"

namespace {

using vxtest::Image;

// Fills every byte of the buffer (padding included) with a counting pattern.
void Pattern(ILImage* image, uint8_t seed = 1) {
    // The size is taken in 64 bits as stride times height, so row padding is filled too.
    const uint64_t size = static_cast<uint64_t>(image->stride) * image->height;
    // Stepping by 7 and truncating to a byte gives neighbouring bytes different values, so a
    // shifted copy does not match.
    for (uint64_t i = 0; i < size; ++i)
        image->data[i] = static_cast<uint8_t>(seed + i * 7);
}

// The background is left out here; tests that care about it check it separately.
bool IsZeroed(const ILImage& image) {
    return !image.data && image.width == 0 && image.height == 0 && image.stride == 0 &&
           image.type == 0 && image.channels == 0 && image.bits == 0 && !image.ownsData &&
           !image.palette;
}

TEST(ImageAlloc, StridesChannelsAndStoredTypes) {
    struct Row {
        uint32_t width;
        ILPixelType type;
        int64_t stride;
        uint32_t channels, bits;
        ILPixelType storedType;
    };
    // Strides are the row's bits rounded up to whole 4-byte words: 33 one-bit pixels need 5 bytes,
    // stored as 8, and 3 BGR16 pixels need 18, stored as 20.
    const Row rows[] = {
        {3, IL_GREY8, 4, 1, 8, IL_GREY8},
        {3, IL_BGR8, 12, 3, 8, IL_BGR8},
        {33, IL_GREY1, 8, 1, 1, IL_GREY1},
        {5, IL_GREY2, 4, 1, 2, IL_GREY2},
        {9, IL_INDEX4, 8, 1, 4, IL_INDEX4},
        {3, IL_GREY_A8, 8, 2, 8, IL_GREY_A8},
        {3, IL_BGRA8, 12, 4, 8, IL_BGRA8},
        {3, IL_BGR16, 20, 3, 16, IL_BGR16},
        {1, IL_BGRA_FLOAT, 16, 4, 32, IL_BGRA_FLOAT},
        {3, IL_BGR_HALF, 20, 3, 16, IL_BGR_HALF},
        {2, IL_INDEX_A8, 4, 1, 8, IL_INDEX_A8}, // indexed never counts an extra channel
        // An even count without an extra flag gains the filler flag.
        {3, IL_CMYK8, 12, 4, 8, IL_CMYK_X8},
        {1, IL_CMYK16, 8, 4, 16, IL_CMYK_X16},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << std::hex << "type 0x" << row.type);
        Image image;
        // Each image has two rows, so its buffer must hold stride x 2 bytes.
        ASSERT_EQ(ILAllocImage(&image, row.width, 2, row.type, nullptr), IL_OK);
        EXPECT_EQ(image.stride, row.stride);
        EXPECT_EQ(image.channels, row.channels);
        EXPECT_EQ(image.bits, row.bits);
        EXPECT_EQ(image.type, row.storedType);
        EXPECT_TRUE(image.ownsData);
        // Allocated buffers start on 16-byte boundaries.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(image.data) % 16, 0u);
        std::memset(image.data, 0xAB, image.stride * 2); // the whole buffer is ours
    }
}

TEST(ImageAlloc, EmptyAndOversizedImagesAreRefused) {
    struct Row {
        const char* name;
        uint32_t width, height;
        ILPixelType type;
    };
    // Each row is refused both for an allocated and for a borrowed buffer, and the refusal also
    // resets the background index that was set to 9. The bit counts are as follows: 2^31 BGR8
    // pixels are 3 x 2^34 bits. 536870909 GREY8 pixels are 2^32 - 24 bits, which rounded up to a
    // whole word reaches 2^32. 0x08000000 RGBA float pixels are 2^34 bits.
    const Row rows[] = {
        {"zero width", 0, 5, IL_GREY8},
        {"zero height", 5, 0, IL_GREY8},
        {"no model or kind", 5, 5, 0x0},
        {"unknown kind", 5, 5, 0x81},
        // 2^31 pixels of 24 bits: the row's bit count passes 32 bits, where a
        // 32-bit product would wrap to a short stride.
        {"row wraps 32 bits", 0x80000000u, 1, IL_BGR8},
        {"row of 2^32 - 24 bits", 536870909u, 1, IL_GREY8},
        {"float RGBA row", 0x08000000u, 1, IL_BGRA_FLOAT},
    };
    uint8_t buffer[16];
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Image image;
        image.background.index = 9;
        EXPECT_EQ(ILAllocImage(&image, row.width, row.height, row.type, nullptr), IL_BAD_ARGUMENT);
        EXPECT_TRUE(IsZeroed(image));
        EXPECT_EQ(image.background.index, 0);
        // With a caller's buffer the same geometry is refused as well.
        EXPECT_EQ(ILAllocImage(&image, row.width, row.height, row.type, buffer), IL_BAD_ARGUMENT);
        EXPECT_TRUE(IsZeroed(image));
    }
    // ILRowStride reports a row that does not fit as a zero stride: 2^31 pixels of three 8-bit
    // channels are 3 x 2^34 bits.
    EXPECT_EQ(ILRowStride(0x80000000u, 8, 3), 0u);
    EXPECT_EQ(ILRowStride(UINT32_MAX, UINT32_MAX, UINT32_MAX), 0u);
    // The largest row that fits: 2^32 - 32 bits.
    EXPECT_EQ(ILRowStride(536870908u, 8, 1), 536870908u);
    Image borrowed;
    // The call takes no buffer size, so a borrowed buffer is accepted on geometry alone and is
    // left unowned.
    EXPECT_EQ(ILAllocImage(&borrowed, 536870908u, 1, IL_GREY8, buffer), IL_OK);
    EXPECT_FALSE(borrowed.ownsData);
    EXPECT_EQ(borrowed.data, buffer);
    borrowed.data = nullptr;
}

TEST(ImageAlloc, BufferSizeIsTakenIn64Bits) {
    // 3 BGR8 pixels make a 12-byte stride, and 2 rows of it give 24.
    EXPECT_EQ(ILImageBufferSize(3, 2, IL_BGR8), 24u);
    EXPECT_EQ(ILImageBufferSize(33, 1, IL_GREY1), 8u);
    // 100000 pixels of 16 bytes give a 1,600,000-byte stride; times 100000 rows, the size is far
    // past 32 bits.
    EXPECT_EQ(ILImageBufferSize(100000, 100000, IL_BGRA_FLOAT), 160000000000ull);
    // A size that does not fit comes back as UINT64_MAX instead of wrapping.
    EXPECT_EQ(ILImageBufferSize(UINT32_MAX, UINT32_MAX, IL_BGRA_FLOAT), UINT64_MAX);
}

TEST(ImageLife, ClearFreesAndZeroes) {
    Image image;
    // A fresh Image starts with background alpha 1 and index -1, and clearing resets both to 0.
    EXPECT_EQ(image.background.a, 1.0f);
    EXPECT_EQ(image.background.index, -1);
    ASSERT_EQ(ILCreateImage(&image, 4, 4, IL_INDEX8, nullptr), IL_OK);
    image.palette = new ILPalette(4);
    ILClearImage(&image);
    EXPECT_TRUE(IsZeroed(image));
    EXPECT_EQ(image.background.a, 0.0f);
    EXPECT_EQ(image.background.index, 0);
}

// The target takes the pixels, and the palette unless it keeps its own. A
// zeroed source is emptied (a palette the target did not take is freed);
// otherwise it stays as an alias of the pixels it gave away, with its own
// palette when the target kept its one.
TEST(ImageLife, MovesTakeOrLendThePixels) {
    // All four combinations of zeroing the source and keeping the target's palette are run.
    for (bool zero : {true, false})
        for (bool keep : {false, true}) {
            SCOPED_TRACE(std::string(zero ? "zeroed source" : "alias source") +
                         (keep ? ", keep target palette" : ", take source palette"));
            Image target, source;
            ASSERT_EQ(ILCreateImage(&target, 2, 2, IL_INDEX8, nullptr), IL_OK);
            ASSERT_EQ(ILCreateImage(&source, 3, 3, IL_INDEX8, nullptr), IL_OK);
            ILPalette* targetPalette = target.palette = new ILPalette(2);
            ILPalette* sourcePalette = source.palette = new ILPalette(3);
            uint8_t* pixels = source.data;

            ILMoveImage(&target, &source, zero, keep);
            EXPECT_EQ(target.data, pixels);
            EXPECT_EQ(target.width, 3u);
            EXPECT_TRUE(target.ownsData);
            EXPECT_EQ(target.palette, keep ? targetPalette : sourcePalette);
            EXPECT_TRUE(target.ownsPalette);
            if (zero) {
                EXPECT_TRUE(IsZeroed(source));
            } else {
                EXPECT_EQ(source.data, pixels);
                EXPECT_FALSE(source.ownsData);
                EXPECT_EQ(source.palette, sourcePalette);
                // The source keeps owning its palette only when the target kept its own and so
                // left the source's untouched.
                EXPECT_EQ(bool(source.ownsPalette), keep);
            }
            ILClearImage(&source);
            // Writing after the source is cleared shows the target's palette was not freed with
            // it.
            target.palette->entries[1].red = 1; // still the target's
        }
}

// An owner passes its image on whole when moved or handed over: the
// previous image of the receiver is freed, nothing is freed twice.
TEST(ImageLife, OwnersPassTheirImageOn) {
    ILImageOwner first, second;
    ASSERT_EQ(ILCreateImage(&first.image, 3, 3, IL_INDEX8, nullptr), IL_OK);
    first.image.palette = new ILPalette(3);
    ASSERT_EQ(ILCreateImage(&second.image, 2, 2, IL_BGR8, nullptr), IL_OK);
    uint8_t* pixels = first.image.data;
    // Move assignment releases the BGR8 image second held before taking first's.
    second = std::move(first);
    EXPECT_EQ(second.image.data, pixels);
    EXPECT_FALSE(first.image.data);
    ILImageOwner third(std::move(second));
    Image caller;
    ASSERT_EQ(ILCreateImage(&caller, 1, 1, IL_BGR8, nullptr), IL_OK);
    // The caller's own 1x1 image is released, and the caller takes over both pixels and palette
    // with ownership.
    third.HandOverTo(&caller);
    EXPECT_EQ(caller.data, pixels);
    EXPECT_TRUE(caller.ownsData && caller.ownsPalette);
    EXPECT_FALSE(third.image.data || third.image.palette);
}

// Aliases and views share the source's pixels and palette and own neither:
// clearing them leaves the source whole.
TEST(ImageLife, AliasesAndViewsBorrowWithoutOwning) {
    for (bool view : {false, true}) {
        SCOPED_TRACE(view ? "view" : "alias");
        Image source, borrower;
        ASSERT_EQ(ILCreateImage(&source, 4, 4, IL_INDEX8, nullptr), IL_OK);
        source.palette = new ILPalette(4);
        if (view)
            ASSERT_EQ(ILViewImageRect(&borrower, &source, 1, 1, 2, 2), IL_OK);
        else
            ILAliasImage(&borrower, &source);
        EXPECT_EQ(borrower.palette, source.palette);
        EXPECT_FALSE(borrower.ownsData);
        EXPECT_FALSE(borrower.ownsPalette);
        ILClearImage(&borrower);
        // This writes the last palette entry and the last pixel byte of the 4 x 4 source, which
        // must still be live after the borrower is cleared.
        source.palette->entries[3].red = 7;
        source.data[15] = 1;
    }
    Image source;
    ASSERT_EQ(ILCreateImage(&source, 2, 2, IL_GREY8, nullptr), IL_OK);
    ILAliasImage(&source, &source); // no-op, not a lost buffer
    EXPECT_TRUE(source.ownsData);
}

// The heir keeps what it shares with the cleared image, whatever that is.
TEST(ImageLife, HandOverPassesOnlyWhatTheHeirShares) {
    struct Row {
        const char* name;
        bool sharePixels, sharePalette;
    };
    for (const Row& row : {Row{"both", true, true}, Row{"pixels", true, false},
                           Row{"palette", false, true}, Row{"nothing", false, false}}) {
        SCOPED_TRACE(row.name);
        Image owner, heir;
        ASSERT_EQ(ILCreateImage(&owner, 4, 4, IL_INDEX8, nullptr), IL_OK);
        owner.palette = new ILPalette(4);
        ASSERT_EQ(ILCreateImage(&heir, 4, 4, IL_INDEX8, nullptr), IL_OK);
        heir.palette = new ILPalette(2);
        ILImage alias;
        ILAliasImage(&alias, &owner);
        if (row.sharePixels) {
            // The heir drops its own buffer and borrows the owner's pixels through the alias.
            ILFree(heir.data);
            heir.data = alias.data;
            heir.ownsData = 0;
        }
        // The heir borrows the owner's palette without owning it.
        if (row.sharePalette) ILSetImagePalette(&heir, alias.palette, false);

        // The owner ends zeroed, and whatever the heir borrowed from it becomes the heir's own.
        ILHandOverImage(&owner, &heir);
        EXPECT_TRUE(IsZeroed(owner));
        EXPECT_TRUE(heir.ownsData);
        EXPECT_TRUE(heir.ownsPalette);
        // Writing into both shows that neither was freed along with the owner.
        heir.data[15] = 1;
        heir.palette->entries[1].red = 1;
    }
}

// Setting or copying a palette frees only the palette the image owned.
TEST(ImageLife, PaletteSettersFreeOnlyAnOwnedPalette) {
    Image image;
    ASSERT_EQ(ILCreateImage(&image, 2, 2, IL_INDEX8, nullptr), IL_OK);
    ILPalette lent(2);
    lent.entries[1].green = 5;
    // The image borrows a palette on the stack, which none of the setters below may free.
    ILSetImagePalette(&image, &lent, false);
    // Copying gives the image a palette of its own in place of the borrowed one.
    ASSERT_EQ(ILCopyImagePalette(&image, &lent), IL_OK);
    ASSERT_NE(image.palette, &lent);
    EXPECT_TRUE(image.ownsPalette);
    EXPECT_EQ(image.palette->entries[1].green, 5);
    // Copying from the palette the image already owns must read it before the old one goes; the
    // count stays 2.
    ASSERT_EQ(ILCopyImagePalette(&image, image.palette), IL_OK); // a copy of its own
    EXPECT_EQ(image.palette->count, 2u);
    // A null source removes the palette.
    ASSERT_EQ(ILCopyImagePalette(&image, nullptr), IL_OK);
    EXPECT_EQ(image.palette, nullptr);
    ILSetImagePalette(&image, &lent, false);
    ILClearImage(&image);
    // The lent palette survives the clearing of an image that only borrowed it.
    EXPECT_EQ(lent.entries[1].green, 5);
}

TEST(ImageAssign, EqualSizeKeepsTheTargetBuffer) {
    Image source, target;
    ASSERT_EQ(ILCreateImage(&source, 4, 3, IL_BGR8, nullptr), IL_OK);   // 12 x 3 bytes
    ASSERT_EQ(ILCreateImage(&target, 12, 3, IL_GREY8, nullptr), IL_OK); // 12 x 3 bytes
    Pattern(&source);
    target.palette = new ILPalette(2);
    uint8_t* kept = target.data;

    // Both buffers are 36 bytes, so the target keeps its block and takes the source's width, type
    // and channels; its palette goes because the source has none.
    ASSERT_EQ(ILAssignImage(&target, &source), IL_OK);
    EXPECT_EQ(target.data, kept);
    EXPECT_TRUE(target.ownsData);
    EXPECT_EQ(target.palette, nullptr);
    EXPECT_EQ(target.width, 4u);
    EXPECT_EQ(target.type, IL_BGR8);
    EXPECT_EQ(target.channels, 3u);
    EXPECT_EQ(target.stride, 12);
    EXPECT_EQ(std::memcmp(target.data, source.data, 36), 0);
}

TEST(ImageAssign, DifferentSizeGetsItsOwnBufferAndPalette) {
    Image source, target;
    ASSERT_EQ(ILCreateImage(&source, 5, 2, IL_INDEX8, nullptr), IL_OK);
    Pattern(&source);
    source.palette = new ILPalette(3);
    source.palette->entries[2] = {1, 2, 3, 4};
    uint8_t borrowedPixels[64];
    // The target borrows a 64-byte buffer on the stack.
    ASSERT_EQ(ILCreateImage(&target, 1, 1, IL_BGR8, borrowedPixels), IL_OK);

    // The 5 x 2 indexed source needs a buffer of its own with a stride of 8, plus a separate copy
    // of its three palette entries.
    ASSERT_EQ(ILAssignImage(&target, &source), IL_OK);
    EXPECT_NE(target.data, borrowedPixels);
    EXPECT_TRUE(target.ownsData);
    ASSERT_NE(target.palette, nullptr);
    EXPECT_NE(target.palette, source.palette);
    ASSERT_EQ(target.palette->count, 3u);
    EXPECT_EQ(target.palette->entries[2].alpha, 4);
    // The 16 bytes are the two rows of 8, padding included.
    EXPECT_EQ(std::memcmp(target.data, source.data, 16), 0);
    // Assigning an image to itself returns IL_OK.
    EXPECT_EQ(ILAssignImage(&target, &target), IL_OK);
}

// The view lies in the bottom-right corner of a larger image: copying
// stride x height bytes from it would run past the end of the parent.
TEST(ImageAssign, ViewIsCopiedRowByRow) {
    Image parent, copy;
    ILImage view;
    // A 10-pixel GREY8 row has a 12-byte stride, so the parent is 120 bytes.
    ASSERT_EQ(ILCreateImage(&parent, 10, 10, IL_GREY8, nullptr), IL_OK);
    Pattern(&parent);
    // The view starts at byte 6 x 12 + 5 = 77; four strides of 12 from there reach 125, past the
    // parent's 120.
    ASSERT_EQ(ILViewImageRect(&view, &parent, 5, 6, 5, 4), IL_OK);

    ASSERT_EQ(ILAssignImage(&copy, &view), IL_OK);
    EXPECT_EQ(copy.width, 5u);
    EXPECT_EQ(copy.height, 4u);
    // The copy gets its own stride: 5 bytes rounded up to 8.
    EXPECT_EQ(copy.stride, 8);
    for (uint32_t y = 0; y < 4; ++y)
        EXPECT_EQ(std::memcmp(copy.data + y * 8, parent.data + (y + 6) * 12 + 5, 5), 0) << y;
}

// A view as the target is not a block of its own: it gets a buffer instead of
// being written over the image it looks into.
TEST(ImageAssign, ViewTargetIsNotWrittenThrough) {
    Image parent, source, target;
    ASSERT_EQ(ILCreateImage(&parent, 8, 4, IL_GREY8, nullptr), IL_OK);
    std::memset(parent.data, 0x11, 32);
    ASSERT_EQ(ILViewImageRect(&target, &parent, 2, 0, 4, 4), IL_OK); // stride 8, 4 x 4
    ASSERT_EQ(ILCreateImage(&source, 8, 4, IL_GREY8, nullptr), IL_OK);
    std::memset(source.data, 0x22, 32);

    // The 8 x 4 source is larger than the 4 x 4 view, and all 32 parent bytes must stay 0x11.
    ASSERT_EQ(ILAssignImage(&target, &source), IL_OK);
    EXPECT_NE(target.data, parent.data + 2);
    EXPECT_TRUE(target.ownsData);
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ(parent.data[i], 0x11) << i;
}

// An alias shares the source's palette: assigning the source to it must copy
// that palette before the alias lets go of it.
TEST(ImageAssign, IntoAnAliasOfTheSource) {
    Image source;
    ASSERT_EQ(ILCreateImage(&source, 4, 4, IL_INDEX8, nullptr), IL_OK);
    Pattern(&source);
    source.palette = new ILPalette(4);
    source.palette->entries[3] = {9, 8, 7, 6};
    ILPalette* shared = source.palette;
    ILImage alias;
    ILInitImage(&alias);
    ILAliasImage(&alias, &source);

    // The sizes match, so the shared buffer is kept, but the shared palette is copied before the
    // alias drops it.
    ASSERT_EQ(ILAssignImage(&alias, &source), IL_OK);
    EXPECT_EQ(alias.data, source.data); // same size: the (shared) buffer is kept
    ASSERT_NE(alias.palette, nullptr);
    EXPECT_NE(alias.palette, shared);
    EXPECT_EQ(alias.palette->entries[3].red, 7);
    // The source's palette stays in place and unchanged.
    EXPECT_EQ(source.palette, shared);
    EXPECT_EQ(shared->entries[3].red, 7);
    ILClearImage(&alias); // owns its palette copy, not the pixels
}

// An alias of another image gives up that image's palette without freeing it.
TEST(ImageAssign, IntoAnAliasOfAnotherImage) {
    Image other, source;
    ASSERT_EQ(ILCreateImage(&other, 2, 2, IL_INDEX8, nullptr), IL_OK);
    other.palette = new ILPalette(2);
    ASSERT_EQ(ILCreateImage(&source, 5, 3, IL_INDEX8, nullptr), IL_OK);
    source.palette = new ILPalette(3);
    Image target;
    ILAliasImage(&target, &other);

    // The 5 x 3 source does not match the 2 x 2 alias, so the target gets its own buffer and
    // palette.
    ASSERT_EQ(ILAssignImage(&target, &source), IL_OK);
    EXPECT_NE(target.data, other.data);
    ASSERT_NE(target.palette, nullptr);
    EXPECT_NE(target.palette, other.palette);
    EXPECT_TRUE(target.ownsData);
    EXPECT_TRUE(target.ownsPalette);
    // Writing into other's palette shows that the alias let go of it without freeing it.
    other.palette->entries[1].red = 2;
}

TEST(ImageAssign, EmptySourceEmptiesTheTarget) {
    Image empty, target;
    ASSERT_EQ(ILCreateImage(&target, 4, 4, IL_GREY8, nullptr), IL_OK);
    // An empty source is refused, and the target is still emptied.
    EXPECT_EQ(ILAssignImage(&target, &empty), IL_BAD_ARGUMENT);
    EXPECT_TRUE(IsZeroed(target));
}

TEST(ImageView, RectanglesAreClippedToTheSource) {
    Image source;
    // 100 BGR8 pixels make a 300-byte stride, so each expected offset is y x 300 + 3 x.
    ASSERT_EQ(ILCreateImage(&source, 100, 50, IL_BGR8, nullptr), IL_OK);
    struct Row {
        int32_t x, y, w, h;
        ILResult result;
        uint32_t width, height;
        int64_t offset;
    };
    // A negative origin shortens the size: (-5, 0, 10, 10) keeps 5 columns from column 0, and a
    // rectangle clipped to nothing is refused. With x = 90 and width INT32_MAX the end passes the
    // int32 range, yet the view is clipped to 10 columns at offset 270.
    const Row rows[] = {
        {-5, 0, 10, 10, IL_OK, 5, 10, 0},
        {0, -3, 4, 10, IL_OK, 4, 7, 0},
        {10, 20, 5, 5, IL_OK, 5, 5, 20 * 300 + 30},
        {95, 45, 10, 10, IL_OK, 5, 5, 45 * 300 + 285},
        {-10, -10, 500, 500, IL_OK, 100, 50, 0},
        {100, 0, 5, 5, IL_BAD_ARGUMENT, 0, 0, 0},
        {0, 50, 5, 5, IL_BAD_ARGUMENT, 0, 0, 0},
        {-5, 0, 5, 5, IL_BAD_ARGUMENT, 0, 0, 0},
        {0, -7, 5, 3, IL_BAD_ARGUMENT, 0, 0, 0},
        {3, 3, 0, 5, IL_BAD_ARGUMENT, 0, 0, 0},
        {INT32_MAX, 0, INT32_MAX, 5, IL_BAD_ARGUMENT, 0, 0, 0},
        {90, 0, INT32_MAX, 5, IL_OK, 10, 5, 270},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.x << "," << row.y << " " << row.w << "x" << row.h);
        ILImage view;
        ILInitImage(&view);
        ASSERT_EQ(ILViewImageRect(&view, &source, row.x, row.y, row.w, row.h), row.result);
        if (row.result != IL_OK) {
            EXPECT_TRUE(IsZeroed(view));
            continue;
        }
        EXPECT_EQ(view.width, row.width);
        EXPECT_EQ(view.height, row.height);
        EXPECT_EQ(view.stride, source.stride);
        // The view starts at the first byte of its top-left pixel and keeps the parent's stride.
        EXPECT_EQ(view.data - source.data, row.offset);
        EXPECT_FALSE(view.ownsData);
    }
}

TEST(ImageView, SubBytePixelsStartAtTheirByte) {
    Image source;
    // 64 one-bit pixels make an 8-byte stride.
    ASSERT_EQ(ILCreateImage(&source, 64, 4, IL_GREY1, nullptr), IL_OK);
    ILImage view;
    ILInitImage(&view);
    ASSERT_EQ(ILViewImageRect(&view, &source, 13, 2, 8, 2), IL_OK);
    // Pixel 13 lies in byte 1 of row 2, at 2 x 8 + 1 = 17.
    EXPECT_EQ(view.data - source.data, 2 * 8 + 1);
}

TEST(ImageValidity, BitsPerPixelAndChannels) {
    struct Row {
        const char* name;
        ILPixelType type;
        uint32_t channels, bits;
        bool palette, valid;
    };
    const Row rows[] = {
        {"grey 1", IL_GREY1, 1, 1, false, true},
        {"grey 8", IL_GREY8, 1, 8, false, true},
        {"indexed 8 with palette", IL_INDEX8, 1, 8, true, true},
        {"indexed 8 without palette", IL_INDEX8, 1, 8, false, false},
        {"RGB 1-bit", IL_BGR1, 3, 1, false, false},
        {"grey alpha 8", IL_GREY_A8, 2, 8, false, true},
        {"RGB 8", IL_BGR8, 3, 8, false, true},
        {"RGB 8 in 1 channel of 24 bits", IL_BGR8, 1, 24, false, false},
        {"RGBA 8", IL_BGRA8, 4, 8, false, true},
        {"RGB 16", IL_BGR16, 3, 16, false, true},
        {"grey alpha 32", IL_GREY_A_FLOAT, 2, 32, false, true},
        {"RGBA float", IL_BGRA_FLOAT, 4, 32, false, true},
        {"RGB float", IL_BGR_FLOAT, 3, 32, false, true},
        {"12 bits", IL_BGR4, 3, 4, false, false},
        {"128 bits in 2", IL_GREY_A_FLOAT, 2, 64, false, false},
    };
    // Each row fills a bare record over a stack buffer, so channels and bits can disagree with the
    // type.
    uint8_t pixels[64] = {};
    ILPalette palette(2);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ILImage image;
        ILInitImage(&image);
        image.data = pixels;
        image.width = image.height = 1;
        image.type = row.type;
        image.channels = row.channels;
        image.bits = row.bits;
        image.palette = row.palette ? &palette : nullptr;
        EXPECT_EQ(ILIsValidImage(&image), row.valid);
    }
    ILImage empty;
    ILInitImage(&empty);
    // An empty record and a null pointer are both invalid.
    EXPECT_FALSE(ILIsValidImage(&empty));
    EXPECT_FALSE(ILIsValidImage(nullptr));
}

TEST(ImageSetters, ExtraChannelBitsAndBackground) {
    // Colours decode through the sRGB tables, which live with a handle.
    std::unique_ptr<ILHandle, bool (*)(ILHandle*)> handle(ILCreateHandle("test"), ILDestroyHandle);
    Image image;
    ASSERT_EQ(ILCreateImage(&image, 2, 2, IL_BGRX8, nullptr), IL_OK);
    // Setting these extra-channel bits turns the BGRX8 filler channel into alpha.
    image.SetExtraChannelBits(0x12000);
    EXPECT_EQ(image.type, IL_BGRA8);
    EXPECT_EQ(image.channels, 4u);

    // The arguments run blue, green, red: red 255 gives r = 1, and the trailing 7 is the
    // background index.
    image.SetBackgroundBGR8(0, 0, 255, 7);
    EXPECT_FLOAT_EQ(image.background.r, 1.0f);
    EXPECT_FLOAT_EQ(image.background.b, 0.0f);
    EXPECT_EQ(image.background.a, 1.0f);
    EXPECT_EQ(image.background.index, 7);
    // Without an index argument, the index returns to -1.
    image.SetBackgroundBGR16(65535, 0, 0);
    EXPECT_FLOAT_EQ(image.background.b, 1.0f);
    EXPECT_FLOAT_EQ(image.background.r, 0.0f);
    EXPECT_EQ(image.background.index, -1);
}

} // namespace

namespace {

using vxtest::HandlePtr;
using vxtest::NewHandle;

// A record over a caller's buffer, as the clipboard hands it over.
ILImage BufferRecord(uint8_t* buffer, uint32_t width, uint32_t height, ILPixelType type,
                     int64_t stride) {
    ILImage record;
    ILInitImage(&record);
    record.data = buffer;
    record.width = width;
    record.height = height;
    record.type = type;
    record.stride = stride;
    return record;
}

TEST(ImageFromBuffer, RowsAreCopiedAndTurnedOver) {
    HandlePtr h = NewHandle();
    // 3 x 2 RGB rows of 16 bytes each (the packed size would be 12).
    std::vector<uint8_t> buffer(32);
    // Counting from 1 makes every byte of both rows distinct.
    std::iota(buffer.begin(), buffer.end(), uint8_t{1});
    for (bool bottomUp : {false, true}) {
        SCOPED_TRACE(bottomUp ? "bottom-up" : "top-down");
        Image image;
        // The record is assigned into the ILImage part of the wrapper.
        static_cast<ILImage&>(image) = BufferRecord(buffer.data(), 3, 2, IL_BGR8, 16);
        ASSERT_EQ(ILImageFromBuffer(h.get(), &image, bottomUp), IL_OK);
        EXPECT_TRUE(image.ownsData);
        EXPECT_NE(image.data, buffer.data());
        EXPECT_EQ(image.type, IL_BGR8);
        // Rows are repacked: 9 bytes of pixels rounded up to 12.
        ASSERT_EQ(image.stride, 12);
        // Bottom-up, the image's first row comes from the buffer's second row at offset 16.
        const int top = bottomUp ? 16 : 0, bottom = bottomUp ? 0 : 16;
        EXPECT_EQ(std::memcmp(image.data, buffer.data() + top, 9), 0);
        EXPECT_EQ(std::memcmp(image.data + 12, buffer.data() + bottom, 9), 0);
    }
}

TEST(ImageFromBuffer, IndexedImagesKeepTheirPalette) {
    HandlePtr h = NewHandle();
    uint8_t buffer[8] = {0, 1, 2, 3, 3, 2, 1, 0};
    Image image;
    static_cast<ILImage&>(image) = BufferRecord(buffer, 4, 2, IL_INDEX8, 0); // 0: packed rows
    ILPalette* palette = image.palette = new ILPalette(4);
    ASSERT_EQ(ILImageFromBuffer(h.get(), &image, false), IL_OK);
    EXPECT_EQ(image.type, IL_INDEX8);
    // The palette pointer itself is kept.
    EXPECT_EQ(image.palette, palette);
    EXPECT_EQ(std::memcmp(image.data, buffer, 8), 0);
}

// Converted to the handle's load type, the palette has served its purpose and
// is released with the conversion rather than left on a true-colour image.
TEST(ImageFromBuffer, ConvertedIndexedImageDropsThePalette) {
    HandlePtr h = NewHandle();
    // The handle's load type is RGB8, so the indexed image comes out as BGR8.
    ILSetLoadModeRGB8(h.get());
    uint8_t buffer[4] = {0, 1, 1, 0};
    Image image;
    static_cast<ILImage&>(image) = BufferRecord(buffer, 2, 2, IL_INDEX8, 2);
    image.palette = new ILPalette(2);
    // Entries run blue, green, red, alpha, as the field checks elsewhere in this file show.
    image.palette->entries[0] = {0, 0, 0, 65535};
    image.palette->entries[1] = {0xFFFF, 0x8080, 0, 65535};
    ASSERT_EQ(ILImageFromBuffer(h.get(), &image, false), IL_OK);
    EXPECT_EQ(image.type, IL_BGR8);
    EXPECT_EQ(image.palette, nullptr);
    // Pixel 1 maps to entry 1, whose 0xFFFF, 0x8080 and 0 become the bytes 255, 128 and 0.
    EXPECT_EQ(std::vector<uint8_t>(image.data, image.data + 6),
              (std::vector<uint8_t>{0, 0, 0, 255, 128, 0}));
}

TEST(ImageFromBuffer, BadRecordsAreRefused) {
    HandlePtr h = NewHandle();
    uint8_t buffer[64] = {};
    struct Row {
        const char* name;
        ILImage record;
    };
    // A BGR8 row of 4 pixels needs 12 bytes, so a stride of 8 is refused.
    const Row rows[] = {
        {"no buffer", BufferRecord(nullptr, 2, 2, IL_BGR8, 0)},
        {"no width", BufferRecord(buffer, 0, 2, IL_BGR8, 0)},
        {"no height", BufferRecord(buffer, 2, 0, IL_BGR8, 0)},
        {"no pixel type", BufferRecord(buffer, 2, 2, 0, 0)},
        // Rows shorter than their pixels would run the last row off the buffer.
        {"stride below the row size", BufferRecord(buffer, 4, 4, IL_BGR8, 8)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ILImage record = row.record;
        EXPECT_EQ(ILImageFromBuffer(h.get(), &record, false), IL_BAD_ARGUMENT);
        // Every refusal leaves the record's data null.
        EXPECT_EQ(record.data, nullptr);
    }
    ILImage record = BufferRecord(buffer, 2, 2, IL_BGR8, 0);
    // A null handle is refused as well.
    EXPECT_EQ(ILImageFromBuffer(nullptr, &record, false), IL_BAD_ARGUMENT);
}

} // namespace
