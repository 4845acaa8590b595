// The shown image's display and view: rendering it, laying it out anew, and
// refreshing the view and the texts after an edit, with the windows that
// follow the document told.
#pragma once

#include "viewer/main_window/main_window_state.h"

// Renders the display bitmap of the current image.
void RenderDisplay(MainWindowState& state);
// Lays the view out at the starting zoom level.
void LayOutNewImage(MainWindowState& state);
// Renders the current image again after an operation changed it; with
// relayout the view is laid out anew at the starting zoom level.
void RefreshImageView(MainWindowState& state, bool relayout);
// Repaint, title and caption tooltip of the current image.
void RefreshImageTexts(MainWindowState& state);
