/*
 * Checks ApplyAction, which carries out one recorded Action (a type and its encoded block) on an
 * image with an optional library handle, and sends the viewer-side operations (mode changes, Write
 * Text, library paths) to an ActionHost. FakeHost stands in for the viewer: it records each host
 * call by name and answers a fixed result, so a test can show that a refused action reached
 * nothing. Make and MakeInt build actions through EncodeBlock or EncodeInt and Action::Set. The
 * last test builds a history, applies the same edits with the library directly, and checks that
 * undo, redo and jumps planned on the history and run by CarryOutReplay reproduce those pixels.
 */
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imglib/dispatch/raw_file.h"
#include "imglib/format.h"
#include "imglib/io/path.h"
#include "imglib/ops/alpha.h"
#include "imglib/ops/color_ops.h"
#include "imglib/ops/gauss.h"
#include "imglib/ops/geometry.h"
#include "imglib/ops/resample.h"
#include "imglib/ops/ops_support.h"
#include "viewer/actions/action_apply.h"
#include "viewer/actions/history_push.h"
#include "viewer/actions/replay_plan.h"

namespace {

using vxtest::Image;

// Records what reaches the viewer's side; answers `result`.
struct FakeHost : ActionHost {
    // Host methods append their names here in call order; tests compare the whole vector, so both
    // an extra call and a missing one fail.
    std::vector<std::string> calls;
    // What every host method answers; HostOperationsGetTheirBlocks sets it to false to show that
    // ApplyAction hands the host's answer back.
    bool result = true;
    bool ChangeMode(const ModeBlock&) override { return Call("mode"); }
    // A default WriteTextBlock arrives with a null text, which HostOperationsGetTheirBlocks
    // expects to record as "no text".
    bool WriteText(const WriteTextBlock&, const char16_t* text) override {
        return Call(text ? "text" : "no text");
    }
    std::u16string LibraryPath(const std::u16string&) override {
        Call("path");
        // The empty answer means the alpha mask file is not found, so loading it makes ApplyAction
        // return false after this one call.
        return {}; // no such file
    }
    bool Call(const char* what) {
        calls.push_back(what);
        return result;
    }
};

template <typename Block>
Action Make(int32_t type, const Block& b) {
    // Zeroed, so any byte the block's encoding does not write stays 0 in the action.
    uint8_t bytes[980] = {};
    EncodeBlock(b, bytes);
    Action a;
    // A refused Set fails the calling test here, while the returned Action is still used.
    EXPECT_TRUE(a.Set(type, bytes));
    return a;
}

AlphaBlock OfKind(int32_t kind) {
    AlphaBlock b;
    b.kind = kind;
    return b;
}

// For the actions whose block is a single int32, such as rotate, mirror and invert.
Action MakeInt(int32_t type, int32_t v) {
    uint8_t bytes[4];
    EncodeInt(v, bytes);
    Action a;
    EXPECT_TRUE(a.Set(type, bytes));
    return a;
}

// Margins run left, right, top, bottom: {10, 20, 5, 5} on 100 x 50 gives x 10, width 100 - 10 - 20
// = 70, y 5, height 50 - 5 - 5 = 40.
TEST(ActionApply, CropMarginsGiveWayAndSizesAreBounded) {
    struct Case {
        MarginsBlock m;
        uint32_t w, h;
        CropRect want;
    };
    // When margins leave no pixel, one margin shrinks until one row or column remains: on width
    // 1000, left 600 and right 600 leave right 399, width 1; on width 3 with a left margin of 5
    // and a right of 0, left falls to 2. A negative margin grows the picture.
    const Case cases[] = {
        {{10, 20, 5, 5}, 100, 50, {10, 5, 70, 40}},
        {{600, 600, 0, 0}, 1000, 10, {600, 0, 1, 10}}, // the right margin gives way
        {{0, 0, 30, 40}, 10, 50, {0, 30, 10, 1}},      // bottom first
        {{5, 0, 0, 0}, 3, 10, {2, 0, 1, 10}},          // then the left one
        {{INT32_MAX, INT32_MAX, 0, 0}, 1000, 10, {999, 0, 1, 10}},
        {{-5, 0, 0, 0}, 10, 10, {-5, 0, 15, 10}},
    };
    for (const Case& c : cases) {
        CropRect r{};
        ASSERT_TRUE(CropRectOf(c.m, c.w, c.h, &r));
        EXPECT_EQ(std::vector<int32_t>({r.x, r.y, r.width, r.height}),
                  std::vector<int32_t>({c.want.x, c.want.y, c.want.width, c.want.height}));
    }
    CropRect r;
    // Margins of INT32_MIN are refused outright rather than turned into growth.
    EXPECT_FALSE(CropRectOf({INT32_MIN, INT32_MIN, 0, 0}, 10, 10, &r));
    // Expanding by INT32_MAX does not fit, and a negative border is refused.
    EXPECT_FALSE(ExpandRectOf({INT32_MAX, 1, 0, 0}, 10, 10, &r));
    EXPECT_FALSE(ExpandRectOf({-1, 0, 0, 0}, 10, 10, &r));
    // Expand borders add on each side: width 10 + 1 + 2 = 13, height 10 + 3 + 4 = 17, with the
    // origin moved to (-1, -3).
    ASSERT_TRUE(ExpandRectOf({1, 2, 3, 4}, 10, 10, &r));
    EXPECT_EQ(std::vector<int32_t>({r.x, r.y, r.width, r.height}),
              std::vector<int32_t>({-1, -3, 13, 17}));
}

TEST(ActionApply, ProjectionSizes) {
    ILProjectionParams p{};
    p.sourceProjection = 2; // angular
    p.targetProjection = 0; // latitude/longitude
    int32_t w, h;
    // Worked sizes for a 300 x 200 source: sizeMode 2 gives 600 x 300 and sizeMode 1 gives 400 x
    // 200; with other projections sizeMode 1 gives 200 x 200.
    p.sizeMode = 2;
    ASSERT_TRUE(ProjectionOutputSize(p, 300, 200, &w, &h));
    EXPECT_EQ(w, 600);
    EXPECT_EQ(h, 300);
    p.sizeMode = 1;
    ASSERT_TRUE(ProjectionOutputSize(p, 300, 200, &w, &h));
    EXPECT_EQ(w, 400);
    EXPECT_EQ(h, 200);
    p.sourceProjection = 1;
    p.targetProjection = 3;
    ASSERT_TRUE(ProjectionOutputSize(p, 300, 200, &w, &h));
    EXPECT_EQ(w, 200);
    EXPECT_EQ(h, 200);
    // sizeMode 0 takes the block's own width and height, and a width of 0 is refused.
    p.sizeMode = 0;
    p.width = 0;
    EXPECT_FALSE(ProjectionOutputSize(p, 300, 200, &w, &h));
}

// Malformed actions: no type, a type with no block, an unknown type, and blocks whose fields are
// out of range; each returns false before touching the host or the pixels.
TEST(ActionApply, RefusalsLeaveTheImageAndReachNothing) {
    Image image(8, 6, IL_BGR8);
    vxtest::FillSeeded(&image, 3);
    const auto before = vxtest::Packed(image);
    FakeHost host;
    Action empty;
    Action none;
    none.type = ACTION_NONE;
    Action blockless;
    blockless.type = ACTION_CROP;
    Action unknown;
    unknown.type = 20;
    // The byte at offset 9 of a ModeBlock only accepts values below 3, and 9 is outside that
    // range.
    Action badMode = Make(ACTION_MODE, ModeBlock{40911, 9, 0});
    // Filter 200 is past the last resample filter (6 is the last that ActionNames knows).
    Action badFilter = Make(ACTION_RESAMPLE, ResampleBlock{4, 4, 200});
    Action badProjection = Make(ACTION_PROJECTION_3D, ILProjectionParams{});
    // Offset 46 holds the target projection, as FieldsSitAtTheirOffsets pins; 7 is out of its
    // range.
    badProjection.block[46] = 7;
    for (const Action* a :
         {&empty, &none, &blockless, &unknown, &badMode, &badFilter, &badProjection})
        EXPECT_FALSE(ApplyAction(*a, nullptr, &image, host)) << a->type;
    EXPECT_TRUE(host.calls.empty());
    EXPECT_EQ(vxtest::Packed(image), before);

    // Open, Save and saving the alpha channel succeed without a change.
    Action open;
    const OpenBlock ob = MakeOpenBlock(OPEN_FROM_CLIPBOARD, u"", "");
    ASSERT_TRUE(open.Set(ACTION_OPEN, ob.bytes));
    // Open from the clipboard returns true and leaves the loaded pixels as they are.
    EXPECT_TRUE(ApplyAction(open, nullptr, &image, host));
    EXPECT_TRUE(
        ApplyAction(Make(ACTION_ALPHA_CHANNEL, OfKind(ALPHA_SAVE_FILE)), nullptr, &image, host));
    EXPECT_EQ(vxtest::Packed(image), before);
    EXPECT_TRUE(host.calls.empty());

    Image noPixels;
    // An image with no pixels makes even a valid rotation fail.
    EXPECT_FALSE(ApplyAction(MakeInt(ACTION_ROTATE, 90), nullptr, &noPixels, host));
}

TEST(ActionApply, HostOperationsGetTheirBlocks) {
    Image image(4, 4, IL_BGR8);
    FakeHost host;
    // The same mode action is applied twice; the host's answer alone decides the result each time.
    const Action mode = Make(ACTION_MODE, ModeBlock{40913, 1, 2});
    host.result = false;
    EXPECT_FALSE(ApplyAction(mode, nullptr, &image, host));
    host.result = true;
    EXPECT_TRUE(ApplyAction(mode, nullptr, &image, host));
    EXPECT_TRUE(ApplyAction(Make(ACTION_WRITE_TEXT, WriteTextBlock{}), nullptr, &image, host));
    AlphaBlock load = OfKind(ALPHA_LOAD_FILE);
    load.path = u"C:\\mask.png";
    // The load asks the host for the library path; FakeHost answers empty, so the action fails.
    EXPECT_FALSE(ApplyAction(Make(ACTION_ALPHA_CHANNEL, load), nullptr, &image, host));
    EXPECT_EQ(host.calls, (std::vector<std::string>{"mode", "mode", "no text", "path"}));
}

// The viewer's host: Write Text goes to the library.
struct TextHost : FakeHost {
    // Both must be set before ApplyAction; the test points image at the same picture it passes to
    // ApplyAction.
    ILHandle* h = nullptr;
    ILImage* image = nullptr;
    bool WriteText(const WriteTextBlock& b, const char16_t* text) override {
        return ApplyWriteText(b, text, h, image);
    }
};

// Each block field must land in its library parameter: alignment in lineAlign, with
// kRightToLeftReading becoming IL_DT_RTLREADING, anchorX and anchorY in offsetX and offsetY,
// dialogSetting in alphaWrite and effectBlur in blur.
TEST(ActionApply, RecordedWriteTextReplaysAsTheLibraryWritesIt) {
    WriteTextBlock b;
    b.font.height = -26;
    b.font.weight = 700;
    b.font.italic = 1;
    std::strcpy(b.font.faceName, "Liberation Serif");
    b.color.Set(1.0f, 0.5f, 0.1f);
    b.color.a = 0.8f;
    b.alignment = 2 | kRightToLeftReading;
    b.anchorX = -6;
    b.anchorY = 4;
    b.anchor = 5;
    b.orientation = 3;
    b.dialogSetting = 2;
    b.effect = -0.6f;
    b.effectBlur = 2;
    b.effectX = 3;
    b.effectY = -2;
    b.text = u"Replayed\ntext \u05D0";
    ActionList history;
    ASSERT_TRUE(PushHistoryWriteText(history, b));

    // The same settings written out by hand for the library.
    WriteTextParams p = {};
    p.font.height = -26;
    p.font.weight = 700;
    p.font.italic = 1;
    std::strcpy(p.font.faceName, "Liberation Serif");
    p.color = b.color;
    p.lineAlign = 2 | IL_DT_RTLREADING;
    p.offsetX = -6;
    p.offsetY = 4;
    p.anchor = 5;
    p.orientation = 3;
    p.alphaWrite = 2;
    p.effect = -0.6f;
    p.blur = 2;
    p.effectX = 3;
    p.effectY = -2;

    ILHandle* h = ILCreateHandle("write text replay");
    Image replayed(90, 160, IL_BGRA8), direct(90, 160, IL_BGRA8);
    // Same seed for both pictures, so any difference after drawing comes from the text alone.
    vxtest::FillSeeded(&replayed, 7);
    vxtest::FillSeeded(&direct, 7);
    const std::vector<uint8_t> before = vxtest::Packed(direct);
    TextHost host;
    host.h = h;
    host.image = &replayed;
    ASSERT_TRUE(ApplyAction(*history.At(0), h, &replayed, host));
    ASSERT_EQ(ILWriteText(h, &direct, &p, u"Replayed\ntext \u05D0"), IL_OK);
    // Without this, a replay that drew nothing would still equal a direct call that drew nothing.
    EXPECT_NE(vxtest::Packed(direct), before);
    EXPECT_EQ(vxtest::Packed(replayed), vxtest::Packed(direct));

    // Without its text, or with an anchor no dialog makes, nothing is drawn.
    Image untouched(90, 160, IL_BGRA8);
    vxtest::FillSeeded(&untouched, 7);
    host.image = &untouched;
    b.text.clear();
    ASSERT_TRUE(PushHistoryWriteText(history, b));
    // An empty text reaches TextHost and ApplyWriteText refuses it.
    EXPECT_FALSE(ApplyAction(*history.At(1), h, &untouched, host));
    b.anchor = 9;
    // Anchors run to 8; 9 is refused before anything is drawn.
    EXPECT_FALSE(ApplyWriteText(b, u"x", h, &untouched));
    // before was taken from a picture filled with the same seed, so equality means no pixel
    // changed.
    EXPECT_EQ(vxtest::Packed(untouched), before);
    ILDestroyHandle(h);
}

TEST(ActionApply, ExpandOnIndexedUsesTheNearestEntry) {
    Image image(2, 2, IL_INDEX8);
    image.palette = new ILPalette(3);
    // SetEntryBGR8 takes blue, green, red: entry 0 is black, entry 1 red 250, entry 2 white.
    image.palette->SetEntryBGR8(0, 0, 0, 0);
    image.palette->SetEntryBGR8(1, 0, 0, 250);
    image.palette->SetEntryBGR8(2, 250, 250, 250);
    ExpandBlock b{{1, 0, 0, 0}, {}};
    b.color.Set(1, 0, 0); // red, nearest to entry 1
    FakeHost host;
    // A left border of 1 widens 2 x 2 to 3 x 2 and fills column 0 with the palette index nearest
    // the fill colour, entry 1.
    ASSERT_TRUE(ApplyAction(Make(ACTION_EXPAND, b), nullptr, &image, host));
    ASSERT_EQ(image.width, 3u);
    EXPECT_EQ(image.data[0], 1);
    EXPECT_EQ(image.data[image.stride], 1);
}

// The projection fills a target of its own with a copy of the palette; the
// picture keeps its palette and the copy goes with the target.
TEST(ActionApply, ProjectionOfAnIndexedPictureKeepsItsPalette) {
    Image image(12, 8, IL_INDEX8);
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 12; ++x)
            image.data[y * image.stride + x] = static_cast<uint8_t>((x + y) % 4);
    image.palette = new ILPalette(4);
    image.palette->SetEntryBGR8(3, 10, 20, 30);
    ILPalette* palette = image.palette;
    ILProjectionParams p{};
    p.sourceProjection = 0;
    p.targetProjection = 1;
    p.oversampling = 1;
    p.width = 12;
    p.height = 8;
    p.sizeMode = 1;
    ILHandle* h = ILCreateHandle("test");
    FakeHost host;
    EXPECT_TRUE(ApplyAction(Make(ACTION_PROJECTION_3D, p), h, &image, host));
    // Same palette object after the projection, and still owned by the picture.
    EXPECT_EQ(image.palette, palette);
    EXPECT_TRUE(image.ownsPalette);
    // GetEntry gives 16-bit components: red 30 from SetEntryBGR8 reads back as 30 x 257 = 7710.
    EXPECT_EQ(image.palette->GetEntry(3).red, 30 * 257);
    ILDestroyHandle(h);
}

std::u16string CorpusPicture() {
    const std::string path = VX_CORPUS_DIR "/pillow-tests/png/hopper.png";
    // An empty path tells the replay test to skip.
    return std::filesystem::exists(path) ? ILUtf8ToPath(path) : std::u16string();
}

// The geometry edits of a history, each applied with the library directly.
std::vector<Action> Edits() {
    // Must stay equal to the parameters in ApplyDirectly's affine case, or the replay compares
    // against a different edit.
    ILAffineParams affine{15, 0.9, 0.9, 0.05, 0, {}, 1, 0, {0, 0}};
    // Each edit has a case in ApplyDirectly with the same numbers; the replay test records the
    // image after each.
    return {MakeInt(ACTION_ROTATE, 90),
            Make(ACTION_CROP, MarginsBlock{3, 5, 7, 2}),
            Make(ACTION_SHIFT, ShiftBlock{11, -4}),
            MakeInt(ACTION_MIRROR, 1),
            Make(ACTION_AFFINE, affine),
            Make(ACTION_RESAMPLE, ResampleBlock{80, 60, 5}),
            Make(ACTION_GAUSS_FILTER, GaussBlock{1, 1.0f, 2, 0, {1, 1, 1, 1}}),
            MakeInt(ACTION_INVERT, 0),
            Make(ACTION_COLOR_FILTER, ColorFilterBlock{200, 40, 30, 60}),
            Make(ACTION_ALPHA_CHANNEL, AlphaBlock{ALPHA_ADD_MASK, 5, 0.75f, 2, 0, {}})};
}

void ApplyDirectly(const Action& a, ILHandle* h, ILImage* image) {
    switch (a.type) {
        case ACTION_ROTATE:
            ASSERT_EQ(ILRotateImage(h, image, 90), 1);
            break;
        case ACTION_CROP:
            // Margins {3, 5, 7, 2} become x 3 and y 7, width shrunk by 3 + 5 = 8 and height by 7 +
            // 2 = 9.
            ASSERT_EQ(ILCropImage(nullptr, image, nullptr, 3, 7, image->width - 8,
                                  image->height - 9, nullptr),
                      1);
            break;
        case ACTION_SHIFT:
            ASSERT_EQ(ILShiftImage(image, nullptr, 11, -4), 1);
            break;
        case ACTION_MIRROR:
            ASSERT_EQ(ILMirrorImage(h, image, 1), 1);
            break;
        case ACTION_AFFINE: {
            ILAffineParams p{15, 0.9, 0.9, 0.05, 0, {}, 1, 0, {0, 0}};
            ASSERT_EQ(ILAffineTransform(h, image, nullptr, &p), 1);
            break;
        }
        case ACTION_RESAMPLE:
            ASSERT_EQ(ILResampleImage(h, image, 80, 60, 5), 1);
            break;
        case ACTION_GAUSS_FILTER: {
            ILGaussParams p;
            // The same values as the GaussBlock in Edits, given as the library's own parameters.
            ILGaussParamsInit(&p, 1, 1.0f, 2, 0);
            ILGaussParamsSetChannels(&p, 1, 1, 1, 1);
            ASSERT_EQ(ILGaussFilterInPlace(&p, h, image), 1);
            break;
        }
        case ACTION_INVERT:
            ASSERT_EQ(ILInvertImage(image), 1);
            break;
        case ACTION_COLOR_FILTER: {
            ILColorFilterParams p;
            // The four values of the ColorFilterBlock in Edits, in the order ILColorFilterInit
            // takes them.
            ILColorFilterInit(&p, 40, 60, 200, 30);
            ASSERT_EQ(ILColorFilterInPlace(&p, h, image), 1);
            break;
        }
        case ACTION_ALPHA_CHANNEL:
            // The AlphaBlock's amount 5, value 0.75 and 2, in the library's argument order.
            ASSERT_EQ(ILAddAlpha(h, image, 0.75f, 5, 2), 1);
            break;
        default:
            // Fails on any edit type that has no direct counterpart here.
            FAIL();
    }
}

// Undo, redo and jumps replay to the very pixels of applying the edits
// directly, on a real picture; a snapshot that cannot be loaded leaves the
// image and the cursor as they were.
TEST(ActionReplay, UndoRedoAndJumpsMatchDirectEdits) {
    // Undo, redo and jumps must reproduce the direct pixels and sizes after each step.
    const std::u16string picture = CorpusPicture();
    if (picture.empty()) GTEST_SKIP() << "corpus missing";
    // The deleter frees the handle even when an ASSERT leaves the test early.
    std::unique_ptr<ILHandle, bool (*)(ILHandle*)> h(ILCreateHandle("test"), &ILDestroyHandle);
    Image image;
    ASSERT_GE(ILLoadImage(h.get(), picture.c_str(), &image, nullptr), 1);

    const std::string dir = ::testing::TempDir();
    const std::u16string snapshot = ILUtf8ToPath(dir + "/vx_actions_snapshot.raw");
    // The picture as loaded, before any edit; every CarryOutReplay call gets this file as the
    // state at the history's Open.
    ASSERT_TRUE(ILSaveRawImage(&image, snapshot.c_str()));

    const std::vector<Action> edits = Edits();
    // states[n] and sizes[n] hold the image after n edits, matching history cursor n since Open
    // sits at index 0.
    std::vector<std::vector<uint8_t>> states{vxtest::Packed(image)};
    std::vector<std::pair<uint32_t, uint32_t>> sizes{{image.width, image.height}};
    ActionList history;
    const OpenBlock open = MakeOpenBlock(OPEN_FROM_FILE, picture, "");
    ASSERT_TRUE(PushHistoryOpen(history, open));
    SetHistoryCursor(history, 0);
    FakeHost host;
    for (const Action& a : edits) {
        ApplyDirectly(a, h.get(), &image);
        states.push_back(vxtest::Packed(image));
        sizes.emplace_back(image.width, image.height);
        ASSERT_TRUE(history.AppendCopy(a));
    }
    // Every action a replay plan carries out goes through ApplyAction with FakeHost.
    const auto apply = [&](const Action& a) { return ApplyAction(a, h.get(), &image, host); };
    auto expectState = [&](size_t n, const char* what) {
        EXPECT_EQ(history.cursor, static_cast<int32_t>(n)) << what;
        EXPECT_EQ(std::make_pair(image.width, image.height), sizes[n]) << what;
        EXPECT_TRUE(vxtest::Packed(image) == states[n]) << what;
    };
    const size_t last = edits.size();
    // The first undo lands on last - 1, so after the appends the cursor stood on the last edit.
    ASSERT_TRUE(CarryOutReplay(PlanUndo(history), history, &image, snapshot.c_str(), apply));
    expectState(last - 1, "undo");
    ASSERT_TRUE(CarryOutReplay(PlanUndo(history), history, &image, snapshot.c_str(), apply));
    expectState(last - 2, "second undo");
    ASSERT_TRUE(CarryOutReplay(PlanRedo(history), history, &image, snapshot.c_str(), apply));
    expectState(last - 1, "redo");
    // Cursor 1 is the state just after the rotation.
    ASSERT_TRUE(CarryOutReplay(PlanJump(history, 1), history, &image, snapshot.c_str(), apply));
    expectState(1, "jump back");
    ASSERT_TRUE(CarryOutReplay(PlanJump(history, last), history, &image, snapshot.c_str(), apply));
    expectState(last, "jump forwards");

    const std::u16string missing = ILUtf8ToPath(dir + "/vx_actions_none.raw");
    // With no snapshot to load the replay fails, and the check below requires the cursor and
    // pixels to stay at the last edit.
    EXPECT_FALSE(CarryOutReplay(PlanUndo(history), history, &image, missing.c_str(), apply));
    expectState(last, "failed snapshot");
    std::filesystem::remove(dir + "/vx_actions_snapshot.raw");
}

} // namespace
