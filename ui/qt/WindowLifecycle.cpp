#include "ui/qt/WindowLifecycle.h"

#include <QCoreApplication>
#include <exception>

#include "ui/qt/ErrorBox.h"

namespace dide::ui {

WindowLifecycle::WindowLifecycle(MainWindow& window, FormHandlers& handlers)
    : window_(window), handlers_(handlers) {
  window_.SetCloseRequestHandler([this] { return OnCloseRequest(); });
}

void WindowLifecycle::Show() {
  try {
    handlers_.FormShow();
  } catch (...) {
    ShowErrorBox(nullptr, std::current_exception());
  }
  window_.ShowAtBounds();
}

bool WindowLifecycle::OnCloseRequest() {
  if (closed_)
    return true;
  // A second request while the error box of the first one is open waits for
  // the user's answer to that box.
  if (closing_)
    return false;
  closing_ = true;
  try {
    handlers_.FormClose();
    closed_ = true;
  } catch (...) {
    ShowErrorBox(&window_, std::current_exception());
  }
  closing_ = false;
  return closed_;
}

void WindowLifecycle::EndSession() {
  if (!closed_ && !closing_) {
    closing_ = true;
    try {
      handlers_.FormClose();
    } catch (...) {
      // The session is over; the edits are saved as far as they could be.
    }
    closing_ = false;
  }
  closed_ = true;
  QCoreApplication::exit(0);
}

}  // namespace dide::ui
