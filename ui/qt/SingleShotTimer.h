#pragma once
// The single-shot timer on Qt: a QTimer of the window's thread.

#include <QTimer>

#include "ui/Timer.h"

namespace dide::ui {

class QtSingleShotTimer final : public SingleShotTimer {
 public:
  QtSingleShotTimer();
  void Start(std::chrono::milliseconds delay, std::function<void()> due) override;
  void Stop() override;

 private:
  QTimer timer_;
  std::function<void()> due_;
};

}  // namespace dide::ui
