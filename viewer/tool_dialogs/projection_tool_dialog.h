// The base of the Affine and Perspective Projection dialogs: the library's
// transform with its settings record (which is also the stored and recorded
// action), a preview source of the current image at the preview's size, and
// the "Oversample N x N" field and "Background" button both dialogs place at
// the foot of their controls. The background is the colour the projection
// dialogs share in the preferences, one for grey images and one for colour.
#pragma once

#include <windows.h>

#include <any>
#include <cstdint>

#include "imglib/imglib.h"
#include "viewer/actions/action_list.h"
#include "viewer/tool_dialogs/preview_tool_dialog.h"

template <class Params>
class ProjectionToolDialog : public PreviewToolDialog {
public:
    // The library's transform of source into a new target.
    using Transform = ILResult (*)(ILHandle* h, ILImage* source, ILImage* target,
                                   const Params* params);
    // The history entry of an apply.
    using Record = bool (*)(ActionList& history, const Params& params);

protected:
    enum ProjectionControl : int { kOversampleField = 1028, kBackgroundButton = 1029 };

    // Also the status text, the percent bar and the view's relayout after a
    // run, which may change the image's size.
    ProjectionToolDialog(ToolDialogHost& host, int32_t actionType, Transform transform,
                         Record record);

    // previewSource: the current image at the preview's size as B, G, R
    // 8-bit; false when it cannot be made.
    bool ResamplePreviewSource();
    // The field and the button at the foot of the controls.
    void CreateOversampleAndBackground(HWND window);
    // The preview drawn again after the background changed.
    virtual void ShowBackground() = 0;
    // The field's and the button's commands; 0 for other ids.
    INT_PTR OnCommand(WORD id, WORD code, LPARAM lParam) override;

    bool Gray() const { return ILPixelModel(unedited.type) == IL_MODEL_GRAY; }

    Params params_;
    // 8 bits or more per sample without a palette: oversampling averages
    // colours. Elsewhere the field is disabled but keeps its value, so that
    // a stored action keeps it; the library takes the nearest pixel there
    // whatever it says.
    bool oversampleAllowed_ = false;

private:
    void ChooseBackground();
    void SaveAction() final;
    std::any RunSettings() const final { return params_; }
    ILResult Execute(ToolRun& run) final;
    bool RecordAction(const ToolRun& run, ActionList& history) final;

    const int32_t actionType_;
    const Transform transform_;
    const Record record_;
};
