// The shell-link (.lnk) resolver: one ShellLink COM object for the run.
#pragma once

#include <windows.h>

#include "viewer/logic/path_units.h"

// CoInitialize and the ShellLink object; false at the first failure.
bool CreateShellLinkResolver();
// Releases the object and ends COM for the thread.
void ReleaseShellLinkResolver();
// The link's target path; false when the link cannot be read or its target
// is longer than the paths the viewer keeps (never cut into another file's
// name). Other threads than the resolver's need COM of their own.
bool ResolveShellLink(const WCHAR* linkPath, WCHAR (&target)[kPathUnits]);
