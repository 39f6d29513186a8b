#include "ui/qt/TerminationSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace dide::ui {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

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
  for (const int signal : kSignals)
    sigaction(signal, &action, nullptr);
}

TerminationSignals::~TerminationSignals() {
  notifier_.reset();
  if (g_pipe_read < 0)
    return;
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (const int signal : kSignals)
    sigaction(signal, &action, nullptr);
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
