#pragma once
// The one way this program includes windows.h: the wide-character API, no
// min/max macros, and only the core headers. Code below ui/win32 and
// sys/win32 includes this instead of windows.h.

#ifndef UNICODE
#define UNICODE
#endif
#ifndef _UNICODE
#define _UNICODE
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif

#include <windows.h>
