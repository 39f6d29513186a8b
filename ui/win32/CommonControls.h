#pragma once
// commctrl.h needs windows.h before it.

#include "sys/win32/Win32.h"

#include <commctrl.h>
