// Admitting a claimed image: every refusal is one message and its code,
// checked in order (side, claim, budget), and nothing is allocated unless
// all pass.
#include <gtest/gtest.h>

#include <string>

#include "imglib/image_admission.h"
#include "support/messages.h"

using namespace vxtest;

namespace {

// 100 << 20 is 104,857,600 bytes. The 4096 x 4096 BGR8 case that holds 60 << 20 more asks for 48 +
// 60 = 108 MiB, which its message gives as 110592 KB.
constexpr uint64_t kBudget = 100 << 20;
// The expected message writes kSide + 1 as 16777217, and that claim is refused on its side before
// its other fields are weighed.
constexpr uint32_t kSide = kILMaxImageSide;

// One scenario: the claim handed in, the result both calls must return, and the message each must
// report.
struct Case {
    const char* name;
    ILImageClaim claim;
    ILResult want;
    const char* message; // nullptr: none
};

// 4096 x 4096 BGR8 is 48 MiB, within the allowance; 8192 x 4096 is 96 MiB.
const Case kCases[] = {
    {"fits", {4096, 4096, IL_BGR8, 1000, 1000, 1000, 0}, IL_OK, nullptr},
    {"unbacked within the allowance", {4096, 4096, IL_BGR8, 1001, 1000, 1200, 0}, IL_OK, nullptr},
    {"unbacked above the allowance",
     {8192, 4096, IL_BGR8, 1001, 1000, 1200, 0},
     IL_INVALID_HEADER,
     "Test: Image of 8192 x 4096 pixels cannot come from a file of 1,200 bytes"},
    {"backed above the allowance", {8192, 4096, IL_BGR8, 1000, 1000, 1200, 0}, IL_OK, nullptr},
    {"no claim to check", {8192, 4096, IL_BGR8, 0, 0, 0, 0}, IL_OK, nullptr},
    {"no pixels",
     {0, 1, IL_GREY8, 0, 0, 0, 0},
     IL_INVALID_HEADER,
     "Test: Image of 0 x 1 pixels is empty"},
    {"side too large before the claim",
     {kSide + 1, 1, IL_GREY8, 1, 0, 10, 0},
     IL_INVALID_HEADER,
     "Test: Image of 16777217 x 1 pixels is too large"},
    {"sides at the limit meet the budget",
     {kSide, kSide, IL_RGBA_FLOAT, 0, 0, 0, 0},
     IL_OUT_OF_MEMORY,
     "Test: Out of memory on allocating 4294967296 MB"},
    {"buffers held beside it count",
     {4096, 4096, IL_BGR8, 0, 0, 0, 60 << 20},
     IL_OUT_OF_MEMORY,
     "Test: Out of memory on allocating 110592 KB"},
    {"a sum past 64 bits is over any budget",
     {1, 1, IL_GREY8, 0, 0, 0, UINT64_MAX},
     IL_OUT_OF_MEMORY,
     "Test: Out of memory on allocating 17592186044416 MB"},
};

TEST(ImageAdmission, RefusesInOrderWithOneMessage) {
    ILHandle* h = ILCreateHandle("admission test");
    ASSERT_NE(h, nullptr);
    // Messages reported on h collect in errors, which each case clears, so a case sees only its
    // own.
    KeepMessages(h);
    // "Test" is the prefix that opens every expected message.
    ILSetModuleName(h, "Test");
    const uint64_t budget = kBudget;
    ASSERT_TRUE(ILSetImageMemoryBudget(h, &budget));
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        ILImage image;
        ILInitImage(&image);
        const ILResult have = ILAdmitImage(h, c.claim, &image);
        EXPECT_EQ(have, c.want) << "have " << have << ", want " << c.want;
        EXPECT_EQ(ILCheckImageClaim(h, c.claim), c.want);
        if (c.message) {
            // There are two copies, one from ILAdmitImage and one from ILCheckImageClaim: each
            // reports its refusal once.
            ASSERT_EQ(errors.size(), 2u);
            EXPECT_EQ(errors[0], c.message);
            EXPECT_EQ(errors[1], c.message);
        } else {
            // The streamed errors[0] is only evaluated when the check fails, that is when errors
            // is not empty.
            EXPECT_TRUE(errors.empty()) << errors[0];
        }
        if (have == IL_OK) {
            EXPECT_NE(image.data, nullptr);
            EXPECT_EQ(image.width, c.claim.width);
            // Extra-channel flags are masked out, since the admitted image may carry flags the
            // claim lacked.
            EXPECT_EQ(image.type & ~IL_EXTRA_MASK, c.claim.type & ~IL_EXTRA_MASK);
        } else {
            // A refusal leaves the image unallocated.
            EXPECT_EQ(image.data, nullptr);
        }
        ILClearImage(&image);
    }
    ILDestroyHandle(h);
}

} // namespace
