// Remove alpha: the copy without the extra channel (a mode conversion)
// moved in once complete.
#include "imglib/convert/modes.h"
#include "imglib/ops/alpha.h"

ILResult ILRemoveAlpha(ILHandle* h, ILImage* image) {
    if (!ILIsValidImage(image)) return IL_BAD_ARGUMENT;
    if (ILExtraChannel(image->type) == 0) return IL_OK;
    return ILCopyWithoutAlpha(h, image, image);
}
