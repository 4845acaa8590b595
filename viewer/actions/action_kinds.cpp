/*
 * Holds the one table of action kinds and the lookups that read it. FindActionKind turns a type
 * into its row by indexing, and the size, name, validity, apply and describe entry points all go
 * through it. Two compile-time checks keep the table usable: each row sits at the index of its
 * type, and no block is larger than the Save block, the size of ReadAction's stack buffer. A null
 * pointer in a row makes check pass, apply refuse and describe add nothing.
 */
#include "viewer/actions/action_kinds.h"

#include <iterator>
#include <utility>

#include "resources/commands.h"
#include "viewer/actions/action_apply.h"
#include "viewer/actions/action_blocks.h"
#include "viewer/actions/action_description.h"
#include "viewer/actions/action_list.h"
#include "viewer/actions/action_names.h"
#include "viewer/actions/action_types.h"

namespace {

// By type, so that a type is its row's index.
constexpr ActionKind kKinds[] = {
    {ACTION_NONE, "NONE", 0, nullptr, nullptr, nullptr, 0},
    {ACTION_OPEN, "Open", kOpenBlockBytes, OpenBlockIsValid, ApplyNothing, DescribeOpenAction, 0},
    {ACTION_SAVE, "Save", kSaveBlockBytes, nullptr, ApplyNothing, nullptr, 0},
    {ACTION_MODE, "Mode", kModeBytes, DecodesInRange<ModeBlock>, ApplyModeAction,
     DescribeModeAction, 0},
    {ACTION_ALPHA_CHANNEL, "Alpha Channel", kAlphaBytes, DecodesInRange<AlphaBlock>,
     ApplyAlphaAction, DescribeAlphaAction, 0},
    {ACTION_TONEMAPPING, "Tonemapping", kToneMapBytes, DecodesInRange<ToneMapBlock>, ApplyToneMapAction,
     DescribeToneMapAction, CMD_TONEMAPPING},
    {ACTION_COLOR_FILTER, "Color Filter", kColorFilterBytes, DecodesInRange<ColorFilterBlock>, ApplyColorFilterAction,
     DescribeColorFilterAction, CMD_COLOR_FILTER},
    {ACTION_GAUSS_FILTER, "Gauss Filter", kGaussBytes, DecodesInRange<GaussBlock>, ApplyGaussAction,
     DescribeGaussAction, CMD_GAUSS_FILTER},
    {ACTION_CROP, "Crop", kCropBytes, DecodesInRange<MarginsBlock>, ApplyCropAction, DescribeMarginsAction, CMD_CROP},
    {ACTION_EXPAND, "Expand", kExpandBytes, DecodesInRange<ExpandBlock>, ApplyExpandAction,
     DescribeMarginsAction, CMD_EXPAND},
    {ACTION_SHIFT, "Shift", kShiftBytes, DecodesInRange<ShiftBlock>, ApplyShiftAction, DescribeShiftAction, CMD_SHIFT},
    {ACTION_ROTATE, "Rotate", kRotateBytes, RotateBlockIsValid, ApplyRotateAction, DescribeRotateAction, 0},
    {ACTION_MIRROR, "Mirror", kMirrorBytes, MirrorBlockIsValid, ApplyMirrorAction, DescribeMirrorAction, 0},
    {ACTION_RESAMPLE, "Resample", kResampleBytes, DecodesInRange<ResampleBlock>,
     ApplyResampleAction, DescribeResampleAction, CMD_RESAMPLE},
    {ACTION_INVERT, "Invert", 4, nullptr, ApplyInvertAction, DescribeInvertAction, 0},
    {ACTION_SWAP_RED_BLUE, "Swap red/blue", 4, nullptr, ApplySwapRedBlueAction,
     DescribeSwapRedBlueAction, 0},
    {ACTION_WRITE_TEXT, "Write Text", kWriteTextBytes, DecodesInRange<WriteTextBlock>,
     ApplyWriteTextAction, DescribeWriteTextAction, CMD_WRITE_TEXT},
    {ACTION_AFFINE, "Affine Projection", kAffineBytes, DecodesInRange<ILAffineParams>,
     ApplyAffineAction, DescribeAffineAction, CMD_AFFINE},
    {ACTION_PERSPECTIVE, "Perspective Projection", kPerspectiveBytes,
     DecodesInRange<ILPerspectiveParams>, ApplyPerspectiveAction, DescribePerspectiveAction,
     CMD_PERSPECTIVE},
    {ACTION_PROJECTION_3D, "3D Projection", kProjectionBytes, DecodesInRange<ILProjectionParams>,
     ApplyProjectionAction, DescribeProjectionAction, CMD_PROJECTION_3D},
};

// Inserting a new row out of place fails compilation here, since its index would no longer equal
// its type.
constexpr bool RowsInTypeOrder() {
    for (size_t i = 0; i < std::size(kKinds); ++i)
        if (kKinds[i].type != static_cast<int32_t>(i)) return false;
    return true;
}
static_assert(RowsInTypeOrder());

// Readers size one buffer for any block by the Save block's.
constexpr bool NoBlockOverSave() {
    for (const ActionKind& kind : kKinds)
        if (kind.blockBytes > kSaveBlockBytes) return false;
    return true;
}
static_assert(NoBlockOverSave());

} // namespace

// Negative types, including the -1 of a cleared action, and types past the last row get null.
const ActionKind* FindActionKind(int32_t type) {
    return type >= 0 && static_cast<size_t>(type) < std::size(kKinds) ? &kKinds[type] : nullptr;
}

// Unknown types and NONE both give 0, so callers treat both as blockless.
uint32_t ActionParamSize(int32_t type) {
    const ActionKind* kind = FindActionKind(type);
    return kind ? kind->blockBytes : 0;
}

// Types without a row get kUnknownName rather than null.
const char* ActionTypeName(int32_t type) {
    const ActionKind* kind = FindActionKind(type);
    return kind ? kind->name : kUnknownName;
}

// A blockless kind passes whatever block is given. A sized kind needs a non-null block and then
// its check, if it has one: Invert, 4 bytes with no check, passes any block, while Open must also
// pass OpenBlockIsValid.
bool BlockIsValid(int32_t type, const uint8_t* block) {
    const ActionKind* kind = FindActionKind(type);
    if (!kind) return false;
    if (kind->blockBytes == 0) return true;
    return block && (!kind->check || kind->check(block));
}

// Refuses before dispatch when the image has no pixels, the type has no row or no apply function,
// or the block fails BlockIsValid. Each apply function therefore only sees a block that passed its
// check, and NONE is never applied.
bool ApplyAction(const Action& action, ILHandle* h, ILImage* image, ActionHost& host) {
    const ActionKind* kind = FindActionKind(action.type);
    if (!image->data || !kind || !kind->apply || !BlockIsValid(action.type, action.block))
        return false;
    return kind->apply(action, h, image, host);
}

// The name line comes first, whether or not the kind has a describer. Blockless actions, NONE
// included, give at most that line.
std::vector<DescribeItem> DescribeAction(const Action& action, bool withName) {
    DescribeLines out;
    if (withName) out.Text(0, 0, ActionTypeName(action.type));
    const ActionKind* kind = FindActionKind(action.type);
    if (action.block && kind && kind->describe) kind->describe(action, withName, out);
    return std::move(out.items);
}
