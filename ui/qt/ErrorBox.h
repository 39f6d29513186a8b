#pragma once
// The platform's error box for an error that escaped one of the window's
// handlers: the application title as caption, the error's message, an error
// icon and an OK button. It waits until the user closes it.

#include <exception>

class QWidget;

namespace dide::ui {

// Shows the error held by `error` (std::current_exception() in a handler).
void ShowErrorBox(QWidget* parent, std::exception_ptr error);

}  // namespace dide::ui
