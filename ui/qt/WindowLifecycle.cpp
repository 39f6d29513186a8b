/*
 * Passes the window's close requests to the shared lifecycle and carries out that lifecycle's
 * calls on Qt.
 */
#include "ui/qt/WindowLifecycle.h"

#include <QCoreApplication>

#include "ui/qt/ErrorBox.h"

namespace dide::ui {

WindowLifecycle::WindowLifecycle(MainWindow& window, FormHandlers& handlers)
    : window_(window), lifecycle_(handlers, *this) {
  window_.SetCloseRequestHandler([this] { return lifecycle_.CloseRequest(); });
}

void WindowLifecycle::MakeVisible() {
  window_.ShowAtBounds();
  // Set only after ShowAtBounds returns: if that throws, the error box still gets no parent.
  shown_ = true;
}

void WindowLifecycle::ShowErrorBox(std::exception_ptr error) {
  ui::ShowErrorBox(shown_ ? &window_ : nullptr, error);
}

void WindowLifecycle::EndMessageLoop() {
  QCoreApplication::exit(0);
}

}  // namespace dide::ui
