#include "ui/qt/WindowLifecycle.h"

#include <QCoreApplication>
#include <QTimer>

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

void WindowLifecycle::ShowNoticeBox(const Message& message) {
  ui::ShowNoticeBox(shown_ ? &window_ : nullptr, message);
}

void WindowLifecycle::PostAfterShow() {
  QTimer::singleShot(0, &calls_, [this] { lifecycle_.AfterShow(); });
}

void WindowLifecycle::EndMessageLoop() {
  QCoreApplication::exit(0);
}

}  // namespace dide::ui
