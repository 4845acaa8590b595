/*
 * Either of the two list holds freezes the folder list.
 */
#include "viewer/logic/holds.h"

bool ListHeld(const Holds& holds) {
    return holds.folderScan || holds.exportRunning;
}
