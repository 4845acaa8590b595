#include <gtest/gtest.h>

#include "viewer/logic/window_placement.h"

namespace {

constexpr ScreenRect kWork = {0, 0, 1280, 994}; // a task bar of 30 below

// A window of a given height placed for an owner whose frame and caption
// take its top 30 pixels, and where its top-left corner must land.
struct PlacementRow {
    const char* what;
    ScreenRect owner;
    int32_t height;
    int32_t wantLeft, wantTop;
};

void ExpectPlaced(const ScreenRect& placed, const PlacementRow& row, int32_t width) {
    EXPECT_EQ(placed.left, row.wantLeft);
    EXPECT_EQ(placed.top, row.wantTop);
    EXPECT_EQ(placed.Width(), width);
    EXPECT_EQ(placed.Height(), row.height);
}

TEST(WindowPlacement, BesideTheOwnerWhereThereIsRoom) {
    const PlacementRow rows[] = {
        {"right of it", {0, 0, 528, 423}, 400, 528, 0},
        {"left of it when the right is full", {900, 40, 1280, 400}, 400, 540, 40},
        {"over it at the right edge, below its caption", {300, 10, 1000, 600}, 400, 920, 40},
        {"over a maximised owner, below its caption", {0, 0, 1280, 994}, 470, 920, 30},
        {"too tall to go below the caption: at the left edge", {0, 0, 1280, 994}, 980, 0, 0},
        {"kept above the work area's bottom", {0, 800, 400, 990}, 400, 400, 994 - 400},
        {"an owner off the screen's left", {-600, -50, -100, 300}, 400, 0, 0},
    };
    for (const PlacementRow& row : rows) {
        SCOPED_TRACE(row.what);
        ExpectPlaced(PlaceBeside(row.owner, 360, row.height, kWork, 30), row, 360);
    }
}

TEST(WindowPlacement, LargerThanTheWorkAreaStartsAtItsTopLeft) {
    const ScreenRect work = {100, 50, 900, 650};
    const ScreenRect placed = PlaceBeside({200, 100, 400, 300}, 1000, 700, work, 30);
    EXPECT_EQ(placed.left, 100);
    EXPECT_EQ(placed.top, 50);
    EXPECT_EQ(PlaceAtRightEdge(1000, 700, work, {200, 100, 400, 300}, 30).left, 100);
}

// A first place in the way of a window open already (over its caption and
// menu bar, or with its own caption under that window) moves to the nearest
// place in the way of none: a Histogram placed just below Info's caption
// would hide all of Info but that caption.
TEST(WindowPlacement, AFirstPlaceKeepsClearOfTheOpenWindows) {
    const ScreenRect work = {0, 0, 1280, 1000};
    // The main window (caption and menu bar 30 high) and Info at its right
    // (caption 19 high); the Actions window below Info in the second set.
    const OpenWindow main = {{0, 20, 1000, 600}, 50, true};
    const OpenWindow info = {{1000, 40, 1280, 300}, 59};
    const OpenWindow actions = {{1000, 300, 1280, 650}, 319};
    const OpenWindow infoAlone[] = {main, info};
    const OpenWindow infoAndActions[] = {main, info, actions};
    struct Row {
        const char* what;
        std::span<const OpenWindow> open;
        ScreenRect placed;
        int32_t wantLeft, wantTop;
    };
    const Row rows[] = {
        {"on Info: below it", infoAlone, {1000, 40, 1280, 400}, 1000, 300},
        {"just below its caption: below it", infoAlone, {1000, 59, 1280, 400}, 1000, 300},
        {"its caption under Info's body", infoAlone, {1000, 200, 1280, 500}, 1000, 300},
        {"below Info: stays", infoAlone, {1000, 300, 1280, 600}, 1000, 300},
        {"beside Info: stays", infoAlone, {600, 40, 1000, 400}, 600, 40},
        {"over the main window's caption only: stays", infoAlone, {100, 0, 400, 300}, 100, 0},
        {"no room below: left of Info, below the main window's caption", infoAlone,
         {1000, 40, 1280, 900}, 720, 50},
        {"below Info lies Actions: left of Info", infoAndActions, {1000, 40, 1280, 400}, 720,
         50},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const ScreenRect r = KeepClearOfOpenWindows(row.placed, 19, row.open, work);
        EXPECT_EQ(r.left, row.wantLeft);
        EXPECT_EQ(r.top, row.wantTop);
        EXPECT_EQ(r.Width(), row.placed.Width());
        EXPECT_EQ(r.Height(), row.placed.Height());
    }
    // No free place anywhere: below the caption it covers, as low as it goes.
    const OpenWindow wide[] = {{{0, 40, 1280, 900}, 59}};
    const ScreenRect r = KeepClearOfOpenWindows({100, 40, 500, 980}, 19, wide, work);
    EXPECT_EQ(r.top, 59);
    EXPECT_EQ(r.bottom, 999);
}

TEST(WindowPlacement, CentredOnTheOwnerInsideTheWorkArea) {
    struct Row {
        const char* what;
        ScreenRect owner;
        int32_t width, height;
        ScreenRect want;
    };
    const Row rows[] = {
        {"centred", {300, 100, 700, 500}, 200, 100, {400, 250, 600, 350}},
        {"larger than its owner", {300, 100, 400, 160}, 300, 120, {200, 70, 500, 190}},
        {"owner at the screen's top left", {-20, -10, 100, 60}, 300, 120, {0, 0, 300, 120}},
        {"owner past the bottom right", {1200, 950, 1400, 1100}, 300, 120, {980, 874, 1280, 994}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const ScreenRect placed = CentreOn(row.owner, row.width, row.height, kWork);
        EXPECT_EQ(placed.left, row.want.left);
        EXPECT_EQ(placed.top, row.want.top);
        EXPECT_EQ(placed.right, row.want.right);
        EXPECT_EQ(placed.bottom, row.want.bottom);
    }
}

TEST(WindowPlacement, RightEdgeOfTheWorkAreaClearOfTheOwnersCaption) {
    const PlacementRow rows[] = {
        {"an owner away from the edge", {0, 24, 528, 423}, 700, 950, 24},
        {"an owner lower than the window", {900, 750, 1200, 990}, 700, 950, 24},
        {"an owner reaching the edge: below its caption", {300, 100, 1280, 600}, 700, 950, 130},
        {"a maximised owner: below its caption", {0, 24, 1280, 1024}, 700, 950, 54},
        {"too tall to go below the caption: at the left edge", {0, 24, 1280, 1024}, 990, 0, 24},
    };
    for (const PlacementRow& row : rows) {
        SCOPED_TRACE(row.what);
        ExpectPlaced(PlaceAtRightEdge(330, row.height, {0, 24, 1280, 1024}, row.owner, 30), row,
                     330);
    }
}

TEST(WindowPlacement, AWindowSizedToItsContentFitsTheWorkArea) {
    struct Row {
        const char* what;
        ScreenRect window;
        ScreenRect want;
    };
    const Row rows[] = {
        {"fits: kept", {100, 50, 700, 450}, {100, 50, 700, 450}},
        {"a 6000 x 4000 picture at 1:1", {0, 0, 6012, 4031}, {0, 0, 1280, 994}},
        {"too wide from its place: moved left", {900, 100, 1500, 400}, {680, 100, 1280, 400}},
        {"too high from its place: moved up", {10, 700, 410, 1100}, {10, 594, 410, 994}},
        {"both, larger than the work area", {300, 200, 2300, 1300}, {0, 0, 1280, 994}},
        {"left of the work area: moved in", {-40, -10, 360, 290}, {0, 0, 400, 300}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const ScreenRect fitted = FitToWorkArea(row.window, kWork);
        EXPECT_EQ(fitted.left, row.want.left);
        EXPECT_EQ(fitted.top, row.want.top);
        EXPECT_EQ(fitted.right, row.want.right);
        EXPECT_EQ(fitted.bottom, row.want.bottom);
    }
    const ScreenRect offset = FitToWorkArea({0, 0, 3000, 2000}, {100, 50, 900, 650});
    EXPECT_EQ(offset.left, 100);
    EXPECT_EQ(offset.top, 50);
    EXPECT_EQ(offset.Width(), 800);
    EXPECT_EQ(offset.Height(), 600);
}

TEST(WindowPlacement, BoxTextWrapsAtAReadableWidthThatFitsTheScreen) {
    EXPECT_EQ(BoxTextWrapWidth(kWork), 480);
    EXPECT_EQ(BoxTextWrapWidth({0, 0, 500, 400}), 400);
    EXPECT_EQ(BoxTextWrapWidth({0, 0, 160, 400}), 116);
}

TEST(WindowPlacement, ListWindowFitsItsTextsAndRows) {
    // Thumbnail column 80, texts 190 wide, frame and scroll bar 28, caption
    // and menu 50: 8 + 190 + 8 after the column, eight rows of 80.
    const WindowSize size = ListWindowSize(80, 190, 80, 8, 28, 50, kWork);
    EXPECT_EQ(size.width, 80 + 8 + 190 + 8 + 28);
    EXPECT_EQ(size.height, 8 * 80 + 50);
    // Rows of 196 (192-pixel thumbnails) stop at the work area's height.
    const WindowSize tall = ListWindowSize(196, 190, 196, 8, 28, 50, kWork);
    EXPECT_EQ(tall.height, 994);
}

} // namespace
