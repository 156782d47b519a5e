#pragma once
// <windows.h> as the platform layer's Windows side includes it: without the min and max
// macros, which break std::min and std::max, and without the rarely used APIs.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
