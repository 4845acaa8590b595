#include "viewer/logic/hand_over_queue.h"

#include <gtest/gtest.h>

namespace {

// Each fact alone holds the paths back; with none of them they open.
TEST(HandOverQueue, WhatWaits) {
    struct Case {
        const char* name;
        Holds facts;
        bool waits;
    } cases[] = {
        {"nothing up", {}, false},
        {"save dialog or any modal window", {.modalWindowUp = true}, true},
        {"tool dialog", {.toolDialogOpen = true}, true},
        {"save thread", {.saving = true}, true},
        {"TWAIN transfer", {.twainActive = true}, true},
        {"message box", {.boxUp = true}, true},
        {"folder listed", {.folderScan = true}, true},
        {"sheet or gallery written", {.exportRunning = true}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HandOverWaits(c.facts), c.waits);
        HandOverQueue queue;
        queue.Add(u"Z:\\a.png");
        EXPECT_EQ(queue.TakeReady(c.facts), c.waits ? u"" : u"Z:\\a.png");
        EXPECT_EQ(queue.Size(), c.waits ? 1u : 0u);
    }
}

// Paths handed over while a dialog is up wait; once it has closed they open
// one at a time in the order they came, and a path that comes meanwhile
// queues behind them.
TEST(HandOverQueue, OpensInOrderOnceFree) {
    HandOverQueue queue;
    const Holds dialogUp{.modalWindowUp = true}, free{};
    queue.Add(u"Z:\\first.png");
    queue.Add(u"Z:\\second.png");
    EXPECT_EQ(queue.TakeReady(dialogUp), u"");
    EXPECT_EQ(queue.TakeReady(free), u"Z:\\first.png");
    queue.Add(u"Z:\\third.png");
    EXPECT_EQ(queue.TakeReady(free), u"Z:\\second.png");
    EXPECT_EQ(queue.TakeReady(free), u"Z:\\third.png");
    EXPECT_TRUE(queue.Empty());
    EXPECT_EQ(queue.TakeReady(free), u"");
}

} // namespace
