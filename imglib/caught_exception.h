// The one answer to an exception that reaches the library boundary.
#pragma once

#include "imglib/handle.h"

// Inside a catch block: the exception being handled as the handle's message.
// std::bad_alloc is "Out of memory" and a thread that could not start (the
// std::system_error std::thread throws) "Cannot start worker threads", both
// -100; anything else is "Internal error".
ILResult ILReportCaughtException(ILHandle* h);
