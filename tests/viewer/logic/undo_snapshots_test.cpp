/*
 * Checks how undo snapshot file names are read, and which names in a folder count as left over.
 * UndoSnapshotNumber accepts img<decimal>.tmp in either letter case, but only with a 32-bit number
 * and no leading zero. OrphanedUndoSnapshots runs it on each name and asks a callback whether the
 * number is a running window.
 */
#include <gtest/gtest.h>

#include <set>

#include "viewer/logic/undo_snapshots.h"

namespace {

TEST(UndoSnapshots, OnlyTheNamesTheViewerWritesCarryANumber) {
    struct Row {
        const char16_t* name;
        std::optional<uint32_t> want;
    };
    const Row rows[] = {
        {u"img65612.tmp", 65612u},
        {u"IMG65612.TMP", 65612u}, // as the file system may hand it back
        {u"img0.tmp", 0u},
        {u"img4294967295.tmp", 4294967295u},
        {u"img4294967296.tmp", std::nullopt}, // past 32 bits
        {u"img99999999999.tmp", std::nullopt},
        {u"img012.tmp", std::nullopt}, // never written with a leading zero
        {u"img.tmp", std::nullopt},
        {u"img12a.tmp", std::nullopt},
        {u"img-12.tmp", std::nullopt},
        {u"img 12.tmp", std::nullopt},
        {u"img12.tmp.bak", std::nullopt},
        {u"img12.tmpx", std::nullopt},
        {u"xImg12.tmp", std::nullopt},
        {u"Vx.up", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(
            std::string(row.name, row.name + std::char_traits<char16_t>::length(row.name)));
        EXPECT_EQ(UndoSnapshotNumber(row.name), row.want);
    }
}

// Windows 100 and 300 are running instances; this one's window is 200.
TEST(UndoSnapshots, ThoseOfEndedInstancesGoAndTheRunningOnesStay) {
    const std::set<uint32_t> running = {100, 200, 300};
    const std::vector<std::u16string> names = {
        u"img100.tmp", u"img150.tmp", u"img200.tmp", u"Vx.up",       u"actions.adb",
        u"IMG300.TMP", u"img400.tmp", u"fa.up",      u"img0400.tmp",
    };
    const std::vector<std::u16string> want = {u"img150.tmp", u"img200.tmp", u"img400.tmp"};
    // Traced: img100 and IMG300 belong to running windows and are left out. img200 is returned
    // even though 200 is running, because it is this instance's own window. img0400 and the names
    // without a number are skipped, and the input order is kept.
    EXPECT_EQ(OrphanedUndoSnapshots(names, 200, [&](uint32_t n) { return running.count(n) > 0; }),
              want);
}

} // namespace
