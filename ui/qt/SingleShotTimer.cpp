#include "ui/qt/SingleShotTimer.h"

namespace dide::ui {

QtSingleShotTimer::QtSingleShotTimer() {
  timer_.setSingleShot(true);
  QObject::connect(&timer_, &QTimer::timeout, [this] {
    if (const std::function<void()> due = std::move(due_))
      due();
  });
}

void QtSingleShotTimer::Start(std::chrono::milliseconds delay, std::function<void()> due) {
  if (timer_.isActive())
    return;
  due_ = std::move(due);
  timer_.start(delay);
}

void QtSingleShotTimer::Stop() {
  timer_.stop();
  due_ = nullptr;
}

}  // namespace dide::ui
