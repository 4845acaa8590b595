// The tool dialogs by the menu command that opens them, so that the main
// window's commands and a stored action (through the dialog command of its
// kind, action_kinds.h) open them alike.
#pragma once

#include <cstdint>

#include "viewer/actions/action_list.h"
#include "viewer/tool_dialogs/tool_dialog_host.h"

// Opens the command's dialog, with the stored action's settings when one is
// given; false, nothing opened, for a command without a tool dialog.
bool ShowToolDialogByCommand(ToolDialogHost& host, uint32_t command, const Action* action);
