#pragma once
// The boxes: an error that escaped one of the window's handlers (the error
// icon) and a notice the handlers left for the user (the warning icon), each
// with the application title as caption and the user's own language first.

#include <exception>

#include "sys/win32/Win32.h"
#include "ui/Message.h"

namespace dide::ui::win32 {

// Whether the user's language for the system's texts is Japanese.
bool UserReadsJapanese() noexcept;

// Shows the error in flight; call it from a catch block.
void ShowCurrentError(HWND owner) noexcept;
void ShowNotice(HWND owner, const Message& message) noexcept;

}  // namespace dide::ui::win32
