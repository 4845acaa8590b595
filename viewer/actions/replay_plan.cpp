/*
 * Builds a plan from the history's cursor for undo, redo or a jump, then carries it out. The Plan
 * functions only read the history. CarryOutReplay is the one step that changes the image and the
 * cursor. It reloads the snapshot first when the plan asks for it, then applies entries first
 * through last. Entry 0, the Open, is never applied, because the snapshot stands in for it.
 */
#include "viewer/actions/replay_plan.h"

#include "imglib/dispatch/raw_file.h"
#include "imglib/memory_owner.h"

ReplayPlan PlanUndo(const ActionList& history, int32_t unrecordedStep) {
    ReplayPlan plan;
    // A non-empty history with its cursor past the end reads 0 here.
    const int32_t c = GetHistoryCursor(history);
    const bool unrecordedOnTop = unrecordedStep >= 0 && unrecordedStep == c;
    // The Open entry has nothing before it. Undo there only takes back an unrecorded edit. For
    // example, cursor 0 with unrecordedStep 0 gives cursor 0, first 1, last 0: reload only.
    if (history.Count() == 0 || c < 0 || (c == 0 && !unrecordedOnTop)) return plan;
    plan.run = true;
    plan.reloadSnapshot = true;
    // Cursor 3 gives cursor 2 and applies 1 and 2. With unrecordedStep 3 it gives cursor 3 and
    // applies 1 to 3.
    plan.cursor = unrecordedOnTop ? c : c - 1;
    plan.first = 1;
    plan.last = static_cast<uint32_t>(plan.cursor);
    return plan;
}

ReplayPlan PlanRedo(const ActionList& history) {
    ReplayPlan plan;
    const int32_t c = GetHistoryCursor(history);
    // Redo needs an entry after the cursor: with 4 entries and the cursor on 3, nothing runs.
    if (history.Count() < 2 || c < 0 || static_cast<uint32_t>(c) + 1 >= history.Count())
        return plan;
    plan.run = true;
    plan.cursor = c + 1;
    plan.first = plan.last = static_cast<uint32_t>(c + 1);
    return plan;
}

ReplayPlan PlanJump(const ActionList& history, uint32_t target) {
    ReplayPlan plan;
    const int32_t c = GetHistoryCursor(history);
    if (target >= history.Count() || c < 0 || target == static_cast<uint32_t>(c)) return plan;
    plan.run = true;
    plan.cursor = static_cast<int32_t>(target);
    plan.last = target;
    // Forwards, the current state is kept: from 1 to 4, entries 2 to 4 are applied. Backwards it
    // reloads: from 4 to 2, entries 1 and 2 are applied; to 0, the reload alone.
    if (static_cast<uint32_t>(c) < target) {
        plan.first = static_cast<uint32_t>(c) + 1;
    } else {
        plan.reloadSnapshot = true;
        plan.first = 1;
    }
    return plan;
}

bool CarryOutReplay(const ReplayPlan& plan, ActionList& history, ILImage* image,
                    const char16_t* snapshotPath, const std::function<bool(const Action&)>& apply) {
    if (!plan.run) return false;
    if (plan.reloadSnapshot) {
        ILImageOwner snapshot;
        // A null path or a failed load returns before the cursor is set, so image and cursor both
        // stay.
        if (!snapshotPath || !ILLoadRawImage(&snapshot.image, snapshotPath)) return false;
        snapshot.HandOverTo(image);
    }
    // Each apply result is ignored, so later entries still run. At skips indexes past the end.
    SetHistoryCursor(history, plan.cursor);
    for (uint32_t i = plan.first; i <= plan.last; ++i)
        if (const Action* action = history.At(i)) apply(*action);
    return true;
}
