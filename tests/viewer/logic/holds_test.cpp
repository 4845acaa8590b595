#include "viewer/logic/holds.h"

#include <gtest/gtest.h>

#include "viewer/logic/hand_over_queue.h"
#include "viewer/logic/image_change_guard.h"

namespace {

// Each hold alone, and what it lets go on: the user's edit, the user's open
// of another image, a handed-over path, a new listing of the folder list.
// A running export holds the list alone: the picture may change and another
// may open, but the list it reads is neither rebuilt nor cut, and a path
// handed over waits for its end.
TEST(Holds, WhatEachHoldLetsGoOn) {
    using V = GuardVerdict;
    struct Row {
        const char* name;
        Holds holds;
        GuardVerdict apply, open;
        bool handOverWaits, listHeld;
    } rows[] = {
        {"nothing", {}, V::Go, V::Go, false, false},
        {"modal window", {.modalWindowUp = true}, V::Go, V::Go, true, false},
        {"tool dialog", {.toolDialogOpen = true}, V::RefuseWithText, V::RefuseWithText, true,
         false},
        {"saving", {.saving = true}, V::RefuseWithText, V::RefuseWithText, true, false},
        {"TWAIN", {.twainActive = true}, V::RefuseWithText, V::RefuseWithText, true, false},
        {"box", {.boxUp = true}, V::RefuseSilently, V::RefuseSilently, true, false},
        {"folder scan", {.folderScan = true}, V::Go, V::RefuseSilently, true, true},
        {"export", {.exportRunning = true}, V::Go, V::Go, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(DecideImageChange(row.holds, ImageChange::Apply, ChangeAsker::User), row.apply);
        EXPECT_EQ(DecideImageChange(row.holds, ImageChange::Open, ChangeAsker::User), row.open);
        EXPECT_EQ(HandOverWaits(row.holds), row.handOverWaits);
        EXPECT_EQ(ListHeld(row.holds), row.listHeld);
    }
}

} // namespace
