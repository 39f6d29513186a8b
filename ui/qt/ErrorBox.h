#pragma once
// The platform's boxes: an error that escaped one of the window's handlers
// (an error icon) and a notice the handlers left for the user (a warning
// icon), each with the application title as caption and an OK button, and
// the user's own language first. Each waits until the user closes it.

#include <exception>

#include "ui/Message.h"

class QWidget;

namespace dide::ui {

// Whether the user's language, as the system's locale names it, is Japanese.
bool UserReadsJapanese();

// Shows the error held by `error` (std::current_exception() in a handler).
void ShowErrorBox(QWidget* parent, std::exception_ptr error);
void ShowNoticeBox(QWidget* parent, const Message& message);

}  // namespace dide::ui
