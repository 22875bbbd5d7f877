// The one place for per-system headers and their quirks. windows.h defines
// macros (LoadImage, DrawText, DrawState, min, max) that would rename the
// platform's own functions in every file that sees them, so it is included here
// only, with those names undone.
#pragma once

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#undef LoadImage
#undef DrawText
#undef DrawState
#endif
