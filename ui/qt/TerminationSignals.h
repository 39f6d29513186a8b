#pragma once
// The signals that end the program: SIGTERM and SIGHUP when the user's
// session ends, SIGINT and SIGQUIT from the keyboard of the terminal that
// started it (Ctrl+C, Ctrl+\), unless the program was started with those two
// ignored, as a shell starts a background program. Each ends it as a close
// would, saving first, so each reaches the message loop as an ordinary call:
// the signal handler only writes a byte into a pipe, and a socket notifier on
// the pipe's other end makes the call. No file work ever runs inside the
// handler.

#include <QSocketNotifier>
#include <functional>
#include <memory>

namespace dide::ui {

class TerminationSignals {
 public:
  // Catches the signals from now on, also before the application object
  // exists. One object at a time.
  TerminationSignals();
  // Gives the signals it caught their default action again.
  ~TerminationSignals();
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;

  // From now on the message loop calls `on_signal` once for the signals that
  // arrived since the last call, those caught before Connect included.
  void Connect(std::function<void()> on_signal);
  // Back to waiting in the pipe; before the application object ends.
  void Disconnect();

 private:
  void Drain();

  std::unique_ptr<QSocketNotifier> notifier_;
  std::function<void()> on_signal_;
};

}  // namespace dide::ui
