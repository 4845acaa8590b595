// Every kind of recorded edit in one table, as the main window's command
// table holds the commands: its type, display name, block size, the check a
// stored block passes, how the action is applied and described, and the menu
// command whose tool dialog takes it. The row functions are defined with
// their concern (action_blocks, action_apply, action_description); the lookups
// by type that those headers and action_list.h declare (BlockIsValid,
// ApplyAction, DescribeAction, ActionTypeName, ActionParamSize) read this
// table and are defined beside it.
#pragma once

#include <cstdint>
#include <vector>

#include "imglib/handle.h"
#include "imglib/image.h"

struct Action;
class ActionHost;
class DescribeLines;

struct ActionKind {
    int32_t type;
    const char* name;
    uint32_t blockBytes;
    // Whether a stored block's fields lie in their ranges; null when any
    // bytes do.
    bool (*check)(const uint8_t* block);
    // Repeats the action on the image; null for a kind that cannot be
    // applied ("NONE").
    bool (*apply)(const Action& action, ILHandle* h, ILImage* image, ActionHost& host);
    // The parameter lines below the name; null for none.
    void (*describe)(const Action& action, bool withName, DescribeLines& out);
    // The menu command of the tool dialog that opens with a stored action of
    // the kind; 0 for none. The room owning the dialogs opens it by command.
    uint32_t dialogCommand;
};

// The row of a type; null for types without one.
const ActionKind* FindActionKind(int32_t type);
