// The memory budget of one image.
#include "imglib/memory_budget.h"

ILResult ILCheckImageBudget(ILHandle* h, uint64_t bytes) {
    if (!ILCheckHandle(h)) return IL_BAD_ARGUMENT;
    return bytes <= h->imageBudget ? IL_OK : ILReportOutOfMemory(h, bytes);
}
