// The whole-program benchmark's stopwatch: runs one editor and measures it
// the same way whatever editor it is, from outside.
//
//   e2e_probe [--cwd DIR] [--quiet SECONDS] [--settle SECONDS] [--timeout SECONDS]
//             [--type KEYS] [--keep-typed] -- PROGRAM [ARGS...]
//   e2e_probe --write-flush FILE   (the time to save FILE's bytes crash-safely)
//
// Prints key=value lines:
//   visible  seconds from exec to the first window of the process being mapped
//   painted  seconds from exec to the first drawing inside that window once it
//            is mapped (seen through the damage extension on the root window,
//            watched from before the exec, so no early drawing is missed)
//   idle     seconds from exec to the moment its CPU time stops growing after
//            that (loaded and laid out: a window shown before its text is in
//            has not finished); the process must then stay quiet for --quiet
//            seconds (less than 2% of one processor). A process that is not
//            quiet within --settle seconds of its first drawing is "busy"
//            (it keeps working while idle, a blinking caret that costs much)
//   cpu      the process's CPU seconds (all threads) up to idle
//   peak_kib its peak resident memory (VmHWM) at idle
//   idle_cpu the share of one processor it takes over the 5 s after that,
//            left alone with its caret blinking (0.01 = 1%)
// With --type KEYS, then, in the window made active, as a user would type
// at the end of the text (the keys go through the X server's test
// extension, as real ones do; a repaint is the first drawing reported to
// the window after the key, by the damage extension):
//   end_key  seconds from Ctrl+End to its repaint
//   key      the median of the seconds from a key to its repaint, over KEYS
//            keys ("a" and space in turn, one after the other's repaint)
//   key_max  the longest of them
//   key_cpu  the process's CPU seconds per key, up to quiet after the last,
//            less what it takes while idle over the same time
//   keys_drawn  how many keys were followed by a repaint within 5 s
// and as many Ctrl+Z, so that an editor that asks before closing a changed
// text has nothing to ask (--keep-typed leaves the keys in: a program that
// saves at its close then shows what arrived).
//   close    seconds from the close request (WM_DELETE_WINDOW, as a window
//            manager sends when its close button is clicked) to the exit
//   close_peak_kib  peak resident memory up to the exit
//   exit     the exit status (or 128 + signal)
// A step that does not finish within --timeout is reported as "timeout" and
// the process is killed.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

void Pause(double seconds) {
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// The CPU time of all threads of `pid`, from the scheduler's own accounts
// (nanoseconds, unlike the clock ticks of /proc/PID/stat).
std::optional<double> CpuSeconds(pid_t pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = opendir(tasks.c_str());
  if (!dir)
    return std::nullopt;
  double total = 0;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.')
      continue;
    std::ifstream stat(tasks + "/" + entry->d_name + "/schedstat");
    unsigned long long running_ns = 0;
    if (stat >> running_ns)
      total += static_cast<double>(running_ns) / 1e9;
  }
  closedir(dir);
  return total;
}

long PeakKib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0)
      return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

// Windows come and go while the tree is searched; asking about one that has
// just gone is no error here (Xlib's own handler would end the probe).
int IgnoreXErrors(::Display*, XErrorEvent*) {
  return 0;
}

class XDisplay {
 public:
  XDisplay() : display_(XOpenDisplay(nullptr)) {
    if (!display_) {
      std::fprintf(stderr, "e2e_probe: cannot open the display\n");
      std::exit(2);
    }
    XSetErrorHandler(IgnoreXErrors);
    net_wm_pid_ = XInternAtom(display_, "_NET_WM_PID", False);
    wm_protocols_ = XInternAtom(display_, "WM_PROTOCOLS", False);
    wm_delete_window_ = XInternAtom(display_, "WM_DELETE_WINDOW", False);
    net_active_window_ = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
  }
  ~XDisplay() {
    if (damage_)
      XDamageDestroy(display_, damage_);
    XCloseDisplay(display_);
  }

  // A mapped window (viewable) whose _NET_WM_PID is `pid`, searched through
  // the window manager's frames.
  Window FindVisible(pid_t pid) { return Search(DefaultRootWindow(display_), pid, 0); }

  // The window's rectangle in the root window's coordinates.
  bool Rectangle(Window window, int& x, int& y, int& width, int& height) {
    XWindowAttributes attributes;
    Window child = 0;
    if (!XGetWindowAttributes(display_, window, &attributes) ||
        !XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child))
      return false;
    width = attributes.width;
    height = attributes.height;
    return true;
  }

  void RequestClose(Window window) {
    SendMessage(window, window, wm_protocols_, static_cast<long>(wm_delete_window_), NoEventMask);
  }

  // Asks the window manager to give `window` the focus, as a click on it
  // would (a pager's request, 2: window managers honour it at once).
  void Activate(Window window) {
    SendMessage(DefaultRootWindow(display_), window, net_active_window_, 2,
                SubstructureRedirectMask | SubstructureNotifyMask);
  }

  bool CanType() {
    int event_base = 0;
    int error_base = 0;
    int major = 0;
    int minor = 0;
    return XTestQueryExtension(display_, &event_base, &error_base, &major, &minor) &&
           XDamageQueryExtension(display_, &damage_event_, &error_base);
  }

  // From now on, drawing to `window` (its inferiors included) is reported.
  void WatchDrawing(Window window) {
    damage_ = XDamageCreate(display_, window, XDamageReportNonEmpty);
    XSync(display_, False);
  }

  // Drawing so far is forgotten: the next report is of drawing to come.
  void ForgetDrawing() {
    XDamageSubtract(display_, damage_, None, None);
    XSync(display_, False);
    while (XPending(display_)) {
      XEvent event;
      XNextEvent(display_, &event);
    }
  }

  // Waits until drawing is reported, at most `seconds`.
  bool WaitForDrawing(double seconds) {
    const Clock::time_point until = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                       std::chrono::duration<double>(seconds));
    for (;;) {
      while (XPending(display_)) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type == damage_event_ + XDamageNotify)
          return true;
      }
      const double left = Seconds(Clock::now(), until);
      if (left <= 0)
        return false;
      pollfd connection{ConnectionNumber(display_), POLLIN, 0};
      poll(&connection, 1, std::max(1, static_cast<int>(left * 1000)));
    }
  }

  // Presses and releases the key, with Control held if asked.
  void Key(KeySym keysym, bool control) {
    const KeyCode code = XKeysymToKeycode(display_, keysym);
    const KeyCode control_code = XKeysymToKeycode(display_, XK_Control_L);
    if (control)
      XTestFakeKeyEvent(display_, control_code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    if (control)
      XTestFakeKeyEvent(display_, control_code, False, CurrentTime);
    XFlush(display_);
  }

 private:
  // A client message about `window`, sent to `to`, as the window manager
  // protocols have them: the first word, then the time.
  void SendMessage(Window to, Window window, Atom type, long first, long mask) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    event.xclient.data.l[0] = first;
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, to, False, mask, &event);
    XFlush(display_);
  }

  Window Search(Window window, pid_t pid, int depth) {
    if (depth > 0 && PidOf(window) == pid) {
      XWindowAttributes attributes;
      if (XGetWindowAttributes(display_, window, &attributes) && attributes.map_state == IsViewable)
        return window;
    }
    if (depth >= 3)
      return 0;
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display_, window, &root, &parent, &children, &count))
      return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i)
      found = Search(children[i], pid, depth + 1);
    if (children)
      XFree(children);
    return found;
  }

  long PidOf(Window window) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(display_, window, net_wm_pid_, 0, 1, False, XA_CARDINAL, &type, &format,
                           &items, &after, &data) == Success &&
        data) {
      if (items == 1 && format == 32)
        pid = *reinterpret_cast<long*>(data);
      XFree(data);
    }
    return pid;
  }

  ::Display* display_;
  Atom net_wm_pid_;
  Atom wm_protocols_;
  Atom wm_delete_window_;
  Atom net_active_window_;
  int damage_event_ = 0;
  Damage damage_ = 0;
};

// Every drawing on the screen, from a connection and a thread of its own:
// the damage extension on the root window reports each rectangle drawn in
// any window, with the moment it arrived. Watching starts before the
// program runs, so its first drawing is seen however early it comes.
class ScreenDrawing {
 public:
  ScreenDrawing() : display_(XOpenDisplay(nullptr)) {
    int error_base = 0;
    if (!display_ || !XDamageQueryExtension(display_, &event_base_, &error_base))
      return;
    damage_ = XDamageCreate(display_, DefaultRootWindow(display_), XDamageReportRawRectangles);
    XSync(display_, False);
    thread_ = std::thread([this] { Run(); });
  }
  ~ScreenDrawing() {
    stop_ = true;
    if (thread_.joinable())
      thread_.join();
    if (display_) {
      if (damage_)
        XDamageDestroy(display_, damage_);
      XCloseDisplay(display_);
    }
  }
  ScreenDrawing(const ScreenDrawing&) = delete;
  ScreenDrawing& operator=(const ScreenDrawing&) = delete;

  // The first drawing inside the rectangle at or after `from`, once seen.
  std::optional<Clock::time_point> FirstWithin(int x, int y, int width, int height,
                                               Clock::time_point from) {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (const Drawn& d : drawn_) {
      if (d.at >= from && d.x < x + width && x < d.x + d.width && d.y < y + height &&
          y < d.y + d.height)
        return d.at;
    }
    return std::nullopt;
  }

 private:
  struct Drawn {
    Clock::time_point at;
    int x, y, width, height;
  };

  void Run() {
    while (!stop_) {
      while (XPending(display_)) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type != event_base_ + XDamageNotify)
          continue;
        const auto& notify = reinterpret_cast<const XDamageNotifyEvent&>(event);
        const std::lock_guard<std::mutex> lock(mutex_);
        // Only the first few thousand matter: the ones about the load.
        if (drawn_.size() < 100000)
          drawn_.push_back(
              {Clock::now(), notify.area.x, notify.area.y, notify.area.width, notify.area.height});
      }
      pollfd connection{ConnectionNumber(display_), POLLIN, 0};
      poll(&connection, 1, 20);
    }
  }

  ::Display* display_;
  int event_base_ = 0;
  Damage damage_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<Drawn> drawn_;
  std::thread thread_;
};

struct Quiet {
  Clock::time_point busy_until;
  double cpu_at_busy;
};

// Waits for the last moment the process ran more than 10% of a processor
// over a 50 ms interval, once `quiet` seconds have followed it with less
// than 2% over the last `quiet` seconds (a process that keeps running a
// little, below the 10%, is quiet once that little is small enough).
// Within that last busy interval the moment is where the CPU time it took
// ends if taken from the interval's start: a load ends in one thread's run,
// and the sample's own time would be up to a whole interval late.
// Nothing if the process is gone or the deadline passes (`deadline` asked
// again at every sample, so that it may move).
template <typename Deadline>
std::optional<Quiet> WaitUntilQuietBy(pid_t pid, Clock::time_point from, double quiet,
                                      const Deadline& deadline) {
  constexpr double kInterval = 0.05;
  Quiet result{from, CpuSeconds(pid).value_or(0)};
  double previous = result.cpu_at_busy;
  Clock::time_point previous_time = from;
  // The CPU time at each sample of the last `quiet` seconds, and the one
  // just before them.
  std::deque<std::pair<Clock::time_point, double>> samples{{from, previous}};
  for (;;) {
    Pause(kInterval);
    const Clock::time_point now = Clock::now();
    const std::optional<double> cpu = CpuSeconds(pid);
    if (!cpu)
      return std::nullopt;
    const double ran = *cpu - previous;
    if (ran > 0.1 * kInterval) {
      const double interval = Seconds(previous_time, now);
      result = {previous_time + std::chrono::duration_cast<Clock::duration>(
                                    std::chrono::duration<double>(std::min(ran, interval))),
                *cpu};
    }
    previous = *cpu;
    previous_time = now;
    samples.emplace_back(now, *cpu);
    while (samples.size() > 1 && Seconds(samples[1].first, now) >= quiet)
      samples.pop_front();
    if (Seconds(result.busy_until, now) >= quiet && *cpu - samples.front().second < 0.02 * quiet)
      return result;
    if (now > deadline())
      return std::nullopt;
  }
}

std::optional<Quiet> WaitUntilQuiet(pid_t pid, Clock::time_point from, double quiet,
                                    Clock::time_point deadline) {
  return WaitUntilQuietBy(pid, from, quiet, [deadline] { return deadline; });
}

// WaitUntilQuiet, for at most `settle` seconds: a process still busy then
// (one that keeps working while idle) is taken as it is at that moment.
// Nothing if the process is gone or `deadline` passes.
std::optional<Quiet> Settle(pid_t pid, double quiet, double settle, Clock::time_point deadline) {
  const Clock::time_point from = Clock::now();
  const Clock::time_point until = std::min(
      deadline,
      from + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(settle)));
  if (std::optional<Quiet> done = WaitUntilQuiet(pid, from, quiet, until))
    return done;
  if (Clock::now() > deadline)
    return std::nullopt;
  const std::optional<double> cpu = CpuSeconds(pid);
  if (!cpu)
    return std::nullopt;
  return Quiet{Clock::now(), *cpu};
}

struct Typing {
  std::optional<double> end_key;
  std::vector<double> keys;
  double cpu_per_key = 0;
};

struct TypingPace {
  int count = 0;
  bool keep = false;
  // How long a key's repaint is waited for before the next key.
  double repaint_within = 5.0;
  // How long the process is given to go quiet between the steps.
  double settle = 30.0;
  // The share of a processor it takes while idle, taken off the keys' CPU.
  double idle_rate = 0;
};

// Ctrl+End, then `count` keys, each after the other's repaint, then as
// many Ctrl+Z unless `keep`; nothing if the process is gone or `deadline`
// passes.
std::optional<Typing> TypeAtTheEnd(XDisplay& display, Window window, pid_t pid,
                                   const TypingPace& pace, Clock::time_point deadline) {
  constexpr double kQuiet = 1.0;
  display.Activate(window);
  Pause(0.3);
  if (!Settle(pid, kQuiet, pace.settle, deadline))
    return std::nullopt;
  display.WatchDrawing(window);
  Typing typing;
  display.ForgetDrawing();
  Clock::time_point pressed = Clock::now();
  display.Key(XK_End, true);
  if (display.WaitForDrawing(pace.repaint_within))
    typing.end_key = Seconds(pressed, Clock::now());
  const std::optional<Quiet> before = Settle(pid, kQuiet, pace.settle, deadline);
  if (!before)
    return std::nullopt;
  for (int i = 0; i < pace.count; ++i) {
    display.ForgetDrawing();
    pressed = Clock::now();
    display.Key(i % 2 ? XK_space : XK_a, false);
    if (display.WaitForDrawing(pace.repaint_within))
      typing.keys.push_back(Seconds(pressed, Clock::now()));
    // A typist's pace, well apart: the next key finds the editor at rest.
    Pause(0.1);
  }
  const std::optional<Quiet> after = Settle(pid, kQuiet, pace.settle, deadline);
  if (!after)
    return std::nullopt;
  const double idle = pace.idle_rate * Seconds(before->busy_until, after->busy_until);
  typing.cpu_per_key = std::max(0.0, after->cpu_at_busy - before->cpu_at_busy - idle) / pace.count;
  if (pace.keep)
    return typing;
  for (int i = 0; i < pace.count; ++i) {
    display.Key(XK_z, true);
    Pause(0.02);
  }
  if (!Settle(pid, kQuiet, pace.settle, deadline))
    return std::nullopt;
  return typing;
}

bool WriteAll(const std::string& name, const std::string& bytes) {
  const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0)
    return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      close(fd);
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  const bool flushed = fsync(fd) == 0;
  return close(fd) == 0 && flushed;
}

// A crash-safe save of FILE's bytes over a file already on the disk, as a
// program that keeps its text in a file saves it: a temporary file beside
// it written and flushed, renamed over it, the folder flushed.
int WriteFlush(const char* path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string target = std::string(path) + ".write-flush";
  const std::string temporary = target + ".tmp";
  std::string folder = path;
  folder = folder.find('/') == std::string::npos ? "." : folder.substr(0, folder.rfind('/') + 1);
  if (!WriteAll(target, bytes))
    return 1;
  const Clock::time_point start = Clock::now();
  if (!WriteAll(temporary, bytes) || rename(temporary.c_str(), target.c_str()) != 0)
    return 1;
  const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (dir < 0 || fsync(dir) != 0)
    return 1;
  close(dir);
  std::printf("write_flush=%.6f\n", Seconds(start, Clock::now()));
  unlink(target.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string cwd;
  double quiet = 2.0;
  double timeout = 300;
  int type_keys = 0;
  TypingPace pace;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--write-flush" && i + 1 < argc)
      return WriteFlush(argv[i + 1]);
    if (arg == "--cwd" && i + 1 < argc) {
      cwd = argv[++i];
    } else if (arg == "--quiet" && i + 1 < argc) {
      quiet = std::atof(argv[++i]);
    } else if (arg == "--settle" && i + 1 < argc) {
      pace.settle = std::atof(argv[++i]);
    } else if (arg == "--repaint-within" && i + 1 < argc) {
      pace.repaint_within = std::atof(argv[++i]);
    } else if (arg == "--timeout" && i + 1 < argc) {
      timeout = std::atof(argv[++i]);
    } else if (arg == "--type" && i + 1 < argc) {
      type_keys = std::atoi(argv[++i]);
    } else if (arg == "--keep-typed") {
      pace.keep = true;
    } else if (arg == "--") {
      ++i;
      break;
    } else {
      std::fprintf(stderr, "e2e_probe: unknown option %s\n", arg.c_str());
      return 2;
    }
  }
  if (i >= argc) {
    std::fprintf(stderr, "usage: e2e_probe [--cwd DIR] [--quiet S] [--timeout S] -- PROGRAM...\n");
    return 2;
  }

  XDisplay display;
  if (type_keys > 0 && !display.CanType()) {
    std::fprintf(stderr, "e2e_probe: the display has no XTEST or DAMAGE extension\n");
    return 2;
  }
  ScreenDrawing drawing;
  const Clock::time_point start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0)
      _exit(126);
    execvp(argv[i], argv + i);
    _exit(127);
  }
  // First, so that whoever runs the probe can end the editor whatever
  // happens to the probe.
  std::printf("pid=%d\n", static_cast<int>(pid));
  std::fflush(stdout);
  int status = 0;
  auto exited = [&] { return waitpid(pid, &status, WNOHANG) == pid; };
  auto report_exit = [&] {
    std::printf("exit=%d\n", WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  };
  auto give_up = [&](const char* step) {
    std::printf("%s=timeout\n", step);
    kill(-pid, SIGKILL);
    waitpid(pid, &status, 0);
    report_exit();
    return 1;
  };

  // Visible: polled every two milliseconds.
  Window window = 0;
  Clock::time_point not_yet = start;
  while (!(window = display.FindVisible(pid))) {
    not_yet = Clock::now();
    if (exited()) {
      std::printf("visible=exited\n");
      report_exit();
      return 1;
    }
    if (Seconds(start, Clock::now()) > timeout)
      return give_up("visible");
    Pause(0.002);
  }
  const Clock::time_point visible = Clock::now();
  std::printf("visible=%.4f\n", Seconds(start, visible));
  std::fflush(stdout);

  // Idle, and painted (its first drawing once mapped): an editor that is
  // not quiet within --settle seconds of its first drawing is busy.
  const Clock::time_point deadline =
      start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeout));
  const auto settle =
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(pace.settle));
  std::optional<Clock::time_point> painted;
  auto first_drawing = [&] {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    if (!painted && display.Rectangle(window, x, y, width, height))
      painted = drawing.FirstWithin(x, y, width, height, not_yet);
    return painted;
  };
  const std::optional<Quiet> idle = WaitUntilQuietBy(pid, visible, quiet, [&] {
    const std::optional<Clock::time_point> drawn = first_drawing();
    return drawn ? std::min(deadline, *drawn + settle) : deadline;
  });
  if (!idle && (Clock::now() > deadline || exited()))
    return give_up("idle");
  for (; !first_drawing(); Pause(0.01)) {
    if (exited() || Clock::now() > deadline)
      return give_up("painted");
  }
  const std::optional<double> cpu_at_idle = CpuSeconds(pid);
  if (!cpu_at_idle)
    return give_up("idle");
  std::printf("painted=%.4f\n", Seconds(start, *painted));
  if (idle) {
    std::printf("idle=%.4f\ncpu=%.4f\n", Seconds(start, idle->busy_until), idle->cpu_at_busy);
  } else {
    std::printf("idle=busy\ncpu=%.4f\n", *cpu_at_idle);
  }
  std::printf("peak_kib=%ld\n", PeakKib(pid));
  std::fflush(stdout);

  // Left alone with its caret blinking.
  constexpr double kIdleSpan = 5.0;
  const Clock::time_point idle_from = Clock::now();
  Pause(kIdleSpan);
  const std::optional<double> cpu_after_idle = CpuSeconds(pid);
  if (!cpu_after_idle)
    return give_up("idle_cpu");
  // At least 0: a thread that ends takes its CPU time out of the sum.
  pace.idle_rate = std::max(0.0, *cpu_after_idle - *cpu_at_idle) / Seconds(idle_from, Clock::now());
  std::printf("idle_cpu=%.5f\n", pace.idle_rate);
  std::fflush(stdout);

  if (type_keys > 0) {
    // Typing a few keys takes seconds; an editor that has not finished in
    // a few minutes is reported as timed out, and the run goes on.
    const Clock::time_point typing_deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(
                           std::chrono::duration<double>(std::min(timeout, 180.0)));
    pace.count = type_keys;
    const std::optional<Typing> typing = TypeAtTheEnd(display, window, pid, pace, typing_deadline);
    if (!typing)
      return give_up("key");
    std::vector<double> keys = typing->keys;
    std::sort(keys.begin(), keys.end());
    if (typing->end_key)
      std::printf("end_key=%.4f\n", *typing->end_key);
    if (!keys.empty())
      std::printf("key=%.5f\nkey_max=%.5f\n", keys[keys.size() / 2], keys.back());
    std::printf("key_cpu=%.5f\nkeys_drawn=%zu\n", typing->cpu_per_key, keys.size());
    std::fflush(stdout);
  }

  // Close: the request, then the exit, watching the peak on the way.
  long close_peak = PeakKib(pid);
  const Clock::time_point asked = Clock::now();
  display.RequestClose(window);
  while (!exited()) {
    const long peak = PeakKib(pid);
    if (peak > close_peak)
      close_peak = peak;
    if (Seconds(asked, Clock::now()) > timeout)
      return give_up("close");
    Pause(0.001);
  }
  std::printf("close=%.4f\nclose_peak_kib=%ld\n", Seconds(asked, Clock::now()), close_peak);
  report_exit();
  return 0;
}
