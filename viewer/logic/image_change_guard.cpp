#include "viewer/logic/image_change_guard.h"

// A running export holds the folder list, not the picture: opening goes on,
// and the listing of another folder waits for the export's end.
GuardVerdict DecideImageChange(const Holds& holds, ImageChange kind, ChangeAsker asker) {
    const bool free = !holds.toolDialogOpen && !holds.saving && !holds.twainActive;
    if (!free)
        return asker == ChangeAsker::User ? GuardVerdict::RefuseWithText
                                          : GuardVerdict::RefuseSilently;
    if (holds.boxUp) return GuardVerdict::RefuseSilently;
    // The folder scan writes the folder list; opening would move through it.
    if (kind == ImageChange::Open && holds.folderScan) return GuardVerdict::RefuseSilently;
    return GuardVerdict::Go;
}

GuardCause FirstGuardCause(const Holds& holds) {
    if (holds.toolDialogOpen) return GuardCause::ToolDialog;
    if (holds.saving) return GuardCause::Saving;
    return GuardCause::Twain;
}

std::u16string GuardRefusalText(ImageChange kind, GuardCause cause,
                                std::u16string_view dialogCaption) {
    std::u16string text;
    switch (kind) {
        case ImageChange::Open:
            text = u"Cannot open new image while";
            break;
        case ImageChange::Acquire:
            text = u"Cannot acquire while";
            break;
        case ImageChange::Apply:
            text = u"Cannot apply actions while";
            break;
    }
    switch (cause) {
        case GuardCause::ToolDialog:
            text += u" dialog\n'";
            text += dialogCaption.substr(0, 31);
            text += u"' is running.";
            break;
        case GuardCause::Saving:
            text += u" saving.";
            break;
        case GuardCause::Twain:
            text += u" TWAIN transfer is active.";
            break;
    }
    return text;
}
