#include "ui/qt/TerminationSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <iterator>

namespace dide::ui {
namespace {

struct Caught {
  int signal;
  // The keyboard's signals: a shell starts a background program with them
  // ignored, so that Ctrl+C in its terminal reaches the foreground program
  // alone, and such a program keeps ignoring them.
  bool unless_ignored;
};
constexpr Caught kSignals[] = {{SIGTERM, false}, {SIGHUP, false}, {SIGINT, true}, {SIGQUIT, true}};
constexpr std::size_t kSignalCount = std::size(kSignals);

// Which of them this program catches.
bool g_caught[kSignalCount] = {};

int g_pipe_read = -1;
int g_pipe_write = -1;

extern "C" void OnTerminationSignal(int) {
  const int saved_errno = errno;
  const char byte = 1;
  // A full pipe already holds a wake-up; the byte may be dropped then.
  const ssize_t written = write(g_pipe_write, &byte, 1);
  (void)written;
  errno = saved_errno;
}

}  // namespace

TerminationSignals::TerminationSignals() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
    return;  // the signals keep their defaults
  g_pipe_read = ends[0];
  g_pipe_write = ends[1];

  struct sigaction action {};
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < kSignalCount; ++i) {
    struct sigaction inherited {};
    if (kSignals[i].unless_ignored && sigaction(kSignals[i].signal, nullptr, &inherited) == 0 &&
        inherited.sa_handler == SIG_IGN) {
      continue;
    }
    g_caught[i] = sigaction(kSignals[i].signal, &action, nullptr) == 0;
  }
}

TerminationSignals::~TerminationSignals() {
  notifier_.reset();
  if (g_pipe_read < 0)
    return;
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < kSignalCount; ++i) {
    if (g_caught[i])
      sigaction(kSignals[i].signal, &action, nullptr);
    g_caught[i] = false;
  }
  close(g_pipe_read);
  close(g_pipe_write);
  g_pipe_read = g_pipe_write = -1;
}

void TerminationSignals::Connect(std::function<void()> on_signal) {
  on_signal_ = std::move(on_signal);
  if (g_pipe_read < 0 || notifier_)
    return;
  notifier_ = std::make_unique<QSocketNotifier>(g_pipe_read, QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { Drain(); });
}

void TerminationSignals::Disconnect() {
  notifier_.reset();
  on_signal_ = nullptr;
}

void TerminationSignals::Drain() {
  char bytes[64];
  bool caught = false;
  while (read(g_pipe_read, bytes, sizeof bytes) > 0)
    caught = true;
  if (caught && on_signal_)
    on_signal_();
}

}  // namespace dide::ui
