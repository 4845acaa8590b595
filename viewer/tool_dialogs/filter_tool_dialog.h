// The base of the preview dialogs that filter the colours of the current
// image (Tonemapping, Color Filter). The settings are stored and recorded as
// the action's block, and run as the library's parameters made from them.
// An image without a palette is filtered into a new image; an indexed image
// keeps its pixels and takes the palette its preview shows.
#pragma once

#include <any>
#include <cstdint>

#include "viewer/actions/history_push.h"
#include "viewer/logic/filter_results.h"
#include "viewer/tool_dialogs/preview_tool_dialog.h"

template <class Block, class Params>
class FilterToolDialog : public PreviewToolDialog {
public:
    // The library's filter of source into a target of its size and type.
    using Filter = ILResult (*)(const Params* params, ILHandle* h, ILImage* source,
                                ILImage* target);
    // The history entry of an apply.
    using Record = bool (*)(ActionList& history, const Block& block);

protected:
    FilterToolDialog(ToolDialogHost& host, int32_t actionType, Filter filter, Record record)
        : PreviewToolDialog(host), actionType_(actionType), filter_(filter), record_(record) {}

    // The settings of the moment: as stored, and as the library takes them.
    virtual Block CurrentBlock() const = 0;
    virtual Params CurrentParams() const = 0;

    // The preview images; false when memory runs out. An indexed image
    // keeps its pixels, so the current image becomes `unedited` as it is.
    bool BuildFilterPreview() {
        if (!BuildPreview()) return false;
        if (document().image.palette) CopyCurrentImage();
        return true;
    }

private:
    struct Settings {
        Block block;
        Params params;
        IndexedFilterRun indexed;
    };

    void SaveAction() final {
        Action action;
        if (MakeAction(actionType_, CurrentBlock(), &action))
            host().SaveNamedAction(window(), action);
    }
    std::any RunSettings() const final {
        return Settings{CurrentBlock(), CurrentParams(), TakePreviewPalette(previewImage)};
    }
    ILResult Execute(ToolRun& run) final {
        const Settings& s = SettingsOf<Settings>(run);
        if (s.indexed.indexed) return IndexedFilterResult(*run.source, s.indexed, &run.result);
        const ILResult r = NewFilterTarget(*run.source, &run.result);
        if (r != IL_OK) return r;
        // The library reads the source only.
        return filter_(&s.params, run.handle, const_cast<ILImage*>(run.source), &run.result);
    }
    bool RecordAction(const ToolRun& run, ActionList& history) final {
        return record_(history, SettingsOf<Settings>(run).block);
    }

    const int32_t actionType_;
    const Filter filter_;
    const Record record_;
};
