#pragma once
// The error box: an error that escaped one of the window's handlers, shown
// with the application title as caption and the error icon.

#include <exception>

#include "sys/win32/Win32.h"

namespace dide::ui::win32 {

// Shows the error in flight; call it from a catch block.
void ShowCurrentError(HWND owner) noexcept;

}  // namespace dide::ui::win32
