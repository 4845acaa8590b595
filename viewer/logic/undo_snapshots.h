// Which undo snapshots in the settings folder may go: each instance names
// its snapshot "img%u.tmp" after its main window's handle, and a crash
// leaves it behind.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The window number in an undo snapshot's file name as the viewer writes it
// ("img", the number in decimal without leading zeros, ".tmp"; letters in
// either case, as the file system takes them); none for any other name.
std::optional<uint32_t> UndoSnapshotNumber(std::u16string_view fileName);
// The same for another file named after an instance's main window: prefix,
// the number, ".tmp".
std::optional<uint32_t> InstanceFileNumber(std::u16string_view fileName,
                                           std::u16string_view prefix);

// The snapshots among the names of the settings folder that no running
// instance owns. A window handle names one window while it lives, so the
// owner of "imgN.tmp" is the instance whose main window has the number N,
// and isRunningInstance(N) tells whether such a window is there. The own
// window's number (ownNumber) owns nothing yet while the instance starts:
// a snapshot of that name was left by an ended instance whose window had
// the same handle.
std::vector<std::u16string> OrphanedUndoSnapshots(
    std::span<const std::u16string> names, uint32_t ownNumber,
    const std::function<bool(uint32_t)>& isRunningInstance);
