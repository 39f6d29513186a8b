#pragma once
// A timer on the window's thread that calls back once: the message loop
// makes the call, between two inputs, never inside another handler.

#include <chrono>
#include <functional>

namespace dide::ui {

class SingleShotTimer {
 public:
  // Calls `due` once, `delay` from now. While a call is pending, Start
  // changes nothing: the earlier call keeps its time.
  virtual void Start(std::chrono::milliseconds delay, std::function<void()> due) = 0;
  // Drops the pending call, if any.
  virtual void Stop() = 0;

 protected:
  ~SingleShotTimer() = default;
};

}  // namespace dide::ui
