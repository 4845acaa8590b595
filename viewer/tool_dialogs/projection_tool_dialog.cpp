/*
 * Implements the shared half of the affine and perspective projection dialogs as a template over
 * the library's parameter record. The constructor stores the action type, the library transform
 * and the history recorder. Execute and RecordAction call the last two with a run's settings copy,
 * and SaveAction encodes params_ under the action type. OnCommand handles only the oversampling
 * field and the background button and returns 0 for any other id.
 */
#include "viewer/tool_dialogs/projection_tool_dialog.h"

#include "imglib/ops/geometry.h"
#include "imglib/ops/resample.h"
#include "viewer/actions/history_push.h"
#include "viewer/controls/control_base.h"
#include "viewer/controls/owner_button.h"
#include "viewer/controls/spin_field.h"
#include "viewer/dialogs/color_chooser.h"
#include "viewer/logic/control_values.h"
#include "viewer/logic/tool_ranges.h"
#include "viewer/settings/preferences_file.h"
#include "viewer/tool_settings/background_settings.h"

template <class Params>
ProjectionToolDialog<Params>::ProjectionToolDialog(ToolDialogHost& host, int32_t actionType,
                                                   Transform transform, Record record)
    : PreviewToolDialog(host), actionType_(actionType), transform_(transform), record_(record) {
    statusText = "Projection...";
    percentBar.Init(84, 392, 184);
    relayoutOnRefresh = true;
    const ILImage& image = document().image;
    // A palette also disables oversampling, even when the pixel model is not indexed.
    oversampleAllowed_ =
        !image.palette && ILPixelModel(image.type) != IL_MODEL_INDEXED && image.bits >= 8;
}

template <class Params>
bool ProjectionToolDialog<Params>::ResamplePreviewSource() {
    Document& doc = document();
    const auto w = static_cast<uint32_t>(preview.width), h = static_cast<uint32_t>(preview.height);
    // Resampling runs only if the reallocation succeeded; either failure gives false with no
    // result code.
    return ILReallocImage(&previewSource, w, h, IL_BGR8, nullptr) == IL_OK &&
           ILResampleInto(doc.handle, &doc.image, &previewSource, IL_RESAMPLE_COSINE) == IL_OK;
}

template <class Params>
void ProjectionToolDialog<Params>::CreateOversampleAndBackground(HWND window) {
    const HWND field =
        CreateSpinField(window, kOversampleField, 120, 354, 36, kOversamplingRange.minimum,
                        kOversamplingRange.maximum, params_.oversampling);
    EnableWindow(field, oversampleAllowed_);
    CreateColorButton(window, kBackgroundButton, L"Background", 160, 354, 100,
                      params_.background.ToCOLORREF());
}

template <class Params>
INT_PTR ProjectionToolDialog<Params>::OnCommand(WORD id, WORD code, LPARAM) {
    switch (id) {
        case kOversampleField:
            // Commands that arrive while settingsLock is set count as handled but leave params_
            // unchanged.
            if (settingsLock) return 1;
            params_.oversampling = static_cast<uint8_t>(
                ClampToRange(GetSpinValue(Control(kOversampleField)), 1, kOversamplingMaximum));
            OnSettingsChanged();
            return 1;
        case kBackgroundButton:
            // Only a ControlChanged notification opens the chooser.
            if (code == ControlChanged && !settingsLock) ChooseBackground();
            return 1;
        default:
            return 0;
    }
}

template <class Params>
void ProjectionToolDialog<Params>::ChooseBackground() {
    // The chooser works on a copy, so cancelling leaves params_ untouched.
    ILColor color = params_.background;
    if (!ShowColorChooser(document(), window(), L"Background Color", unedited.type, color,
                          unedited.palette))
        return;
    params_.background = color;
    // The preview is redrawn first, then the button and the stored shared colour follow.
    ShowBackground();
    SetColorButtonColor(Control(kBackgroundButton), color.ToCOLORREF());
    // Gray() reads unedited, so the shared colour is filed under the unedited image's pixel model.
    StoreSharedBackground(g_preferences, color, Gray());
    OnSettingsChanged();
}

template <class Params>
void ProjectionToolDialog<Params>::SaveAction() {
    Action action;
    if (MakeAction(actionType_, params_, &action)) host().SaveNamedAction(window(), action);
}

template <class Params>
ILResult ProjectionToolDialog<Params>::Execute(ToolRun& run) {
    // The library reads the source only.
    return transform_(run.handle, const_cast<ILImage*>(run.source), &run.result,
                      &SettingsOf<Params>(run));
}

template <class Params>
bool ProjectionToolDialog<Params>::RecordAction(const ToolRun& run, ActionList& history) {
    return record_(history, SettingsOf<Params>(run));
}

// The members are defined in this file, so only these two parameter records can instantiate the
// template.
template class ProjectionToolDialog<ILAffineParams>;
template class ProjectionToolDialog<ILPerspectiveParams>;
