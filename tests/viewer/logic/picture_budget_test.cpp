#include <string>

#include <gtest/gtest.h>

#include "imglib/handle.h"
#include "imglib/image.h"
#include "viewer/logic/picture_budget.h"
#include "support/owners.h"

namespace {

std::string g_error;

bool KeepError(const char*, const char* text) {
    g_error = text;
    return true;
}

// A handle whose budget is `bytes`, its last error kept in g_error.
struct Budget {
    explicit Budget(uint64_t bytes) : h(ILCreateHandle("budget test")) {
        ILSetImageMemoryBudget(h, &bytes);
        ILSetErrorProc(h, KeepError);
        g_error.clear();
    }
    ~Budget() { ILDestroyHandle(h); }
    ILHandle* h;
};

using vxtest::Image;

TEST(PictureBudget, AllocationsBeyondTheBudgetAreRefusedWithTheirSize) {
    const uint64_t bytes = ILImageBufferSize(1000, 1000, IL_BGR8);
    {
        Budget budget(bytes);
        Image image;
        ASSERT_EQ(AllocPictureInBudget(budget.h, &image, 1000, 1000, IL_BGR8), IL_OK);
        EXPECT_NE(image.data, nullptr);
        EXPECT_EQ(image.width, 1000u);
        EXPECT_TRUE(g_error.empty());
    }
    Budget budget(bytes - 1);
    Image image;
    ASSERT_EQ(ILCreateImage(&image, 2, 2, IL_GREY8, nullptr), IL_OK);
    EXPECT_EQ(AllocPictureInBudget(budget.h, &image, 1000, 1000, IL_BGR8), IL_OUT_OF_MEMORY);
    EXPECT_EQ(image.data, nullptr);
    EXPECT_EQ(g_error, "Out of memory on allocating 3,000,000 bytes");
    // 99,999 x 66,666 B,G,R: about 19 GB, refused before anything is touched.
    EXPECT_EQ(AllocPictureInBudget(budget.h, &image, 99999, 66666, IL_BGR8), IL_OUT_OF_MEMORY);
    EXPECT_NE(g_error.find(","), std::string::npos) << g_error;
    EXPECT_NE(g_error.find(" bytes"), std::string::npos) << g_error;
}

TEST(PictureBudget, DisplayBitmapsAskOnlyForRowsTheyAllocate) {
    Budget budget(1000);
    Image shared, widened;
    ASSERT_EQ(ILCreateImage(&shared, 100, 100, IL_GREY8, nullptr), IL_OK);
    ASSERT_EQ(ILCreateImage(&widened, 100, 100, IL_GREY2, nullptr), IL_OK);
    // 8-bit grey shows its own rows: nothing to allocate, whatever the budget.
    EXPECT_EQ(CheckDisplayBudget(budget.h, shared, false), IL_OK);
    // 2-bit grey widens to an 8-bit bitmap of 10,000 bytes.
    EXPECT_EQ(CheckDisplayBudget(budget.h, widened, false), IL_OUT_OF_MEMORY);
    EXPECT_EQ(g_error, "Out of memory on allocating 10,000 bytes");

    // No DIB holds more than 4 GB of rows, whatever the budget admits.
    Budget ample(uint64_t{1} << 40);
    Image record; // a record's fields alone decide; no rows are needed
    record.width = 70000;
    record.height = 70000;
    record.type = IL_BGR16;
    record.channels = 3;
    record.bits = 16;
    EXPECT_EQ(CheckDisplayBudget(ample.h, record, false), IL_OUT_OF_MEMORY);
    EXPECT_NE(g_error.find("Out of memory on allocating"), std::string::npos);
}

} // namespace
