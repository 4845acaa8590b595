// Rendering and laying out the shown image, and its view and texts refreshed
// after it changed.
#include "viewer/main_window/shown_image_view.h"

#include "viewer/dialogs/library_messages.h"
#include "viewer/logic/picture_budget.h"
#include "viewer/main_window/full_screen_frame.h"
#include "viewer/main_window/tooltips.h"
#include "viewer/main_window/view.h"
#include "viewer/settings/preferences_file.h"

// A bitmap that cannot be made leaves the window painting its background;
// one beyond the memory budget is not tried, and the user is told its size.
void RenderDisplay(MainWindowState& state) {
    const bool useAlpha = g_preferences.useAlpha != 0;
    if (CheckDisplayBudget(state.handle, state.image, useAlpha) != IL_OK) {
        state.display.Free();
        ReportOperationFailure(state);
        return;
    }
    state.display.Render(state.image, state.background, useAlpha);
}

void LayOutNewImage(MainWindowState& state) {
    LayoutView(state, LargestFittingZoomLevel(state), g_preferences.windowMode == 2);
}

void RefreshImageView(MainWindowState& state, bool relayout) {
    if (state.image.data) {
        RenderDisplay(state);
        if (relayout) LayOutNewImage(state);
        ShowFullScreenImage(state, false);
        RefreshImageTexts(state);
        state.NotifyPixelsChanged();
    }
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
}

void RefreshImageTexts(MainWindowState& state) {
    InvalidateRect(state.window, nullptr, FALSE);
    UpdateTitleAndTooltip(state);
    state.NotifyInfoChanged();
    state.NotifyHistoryChanged();
}
