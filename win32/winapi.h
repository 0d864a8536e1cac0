// <windows.h> as the window's sources want it: Unicode, no min/max macros, and the common
// controls of version 6.
#pragma once

#ifndef UNICODE
#define UNICODE
#endif
#ifndef _UNICODE
#define _UNICODE
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
// windows.h first: the others rest on its types.
// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on
