// The real program killed while a user types: a driver starts it in a
// folder of its own on the X display, types a known script into it through
// the X server's test extension, and kills it with SIGKILL at a random
// moment. The next start must show every key sent more than 0.2 s before
// the kill, in order, and nothing that was not typed; it is then ended with
// SIGTERM, which saves its text as a close does, and the saved file is
// checked, as is the folder: no journal is left after that clean end.
//
//   journal-kill PROGRAM SCENARIO [RUNS]
//
// Scenarios:
//   kill          RUNS single windows killed (200 unless given)
//   two-windows   two windows typing in turn, killed at once: one text comes
//                 back in the editor, the other in VUV_TEMP.TXT.bak
//   beside-live   a window killed beside one that lives on: the next start
//                 takes the dead one's text and leaves the live one's journal
//   read-only     the folder mounted read-only (needs root): no journal can be
//                 made, typing goes on, a kill loses the text as before
// Prints one line per scenario, and the figures "kill runs N, characters lost
// 0" for the reliability report when DIDE_RELIABILITY_DIR is set.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto kDeadline = std::chrono::seconds(30);
constexpr auto kGrace = std::chrono::milliseconds(200);

std::string program_path;
Display* display = nullptr;
long runs_done = 0;
long characters_lost = 0;

std::string FileText(const fs::path& path);

// The output of the program last started, beside its folder.
fs::path program_log;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "FAIL: %s\n", what.c_str());
  if (!program_log.empty() && fs::exists(program_log))
    std::fprintf(stderr, "the program's output:\n%s\n", FileText(program_log).c_str());
  std::exit(1);
}

std::string FileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string Joined(const std::vector<std::string>& names) {
  std::string all;
  for (const std::string& name : names)
    all += (all.empty() ? "" : " ") + name;
  return all;
}

struct Program {
  pid_t pid = -1;
  Window window = 0;
};

// The window of `pid` whose name is set, searched through the whole tree (a
// window manager reparents it).
Window FindWindow(Window under, pid_t pid, Atom pid_atom) {
  Window root_return, parent_return, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, under, &root_return, &parent_return, &children, &count))
    return 0;
  Window found = 0;
  for (unsigned i = 0; i < count && !found; ++i) {
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, children[i], pid_atom, 0, 1, False, XA_CARDINAL, &type, &format,
                           &items, &after, &data) == Success &&
        data && items == 1 && static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid) {
      XWindowAttributes attributes;
      if (XGetWindowAttributes(display, children[i], &attributes) &&
          attributes.map_state == IsViewable) {
        found = children[i];
      }
    }
    if (data)
      XFree(data);
    if (!found)
      found = FindWindow(children[i], pid, pid_atom);
  }
  if (children)
    XFree(children);
  return found;
}

Program Start(const fs::path& folder) {
  Program program;
  program_log = folder.string() + ".log";
  program.pid = fork();
  if (program.pid == 0) {
    if (chdir(folder.c_str()) != 0)
      _exit(127);
    // Its output goes beside the folder, where a failure shows it.
    const int log = open(program_log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    dup2(log, 1);
    dup2(log, 2);
    execl((folder / "dide").c_str(), "dide", nullptr);
    _exit(127);
  }
  const Atom pid_atom = XInternAtom(display, "_NET_WM_PID", False);
  const auto end = Clock::now() + kDeadline;
  while (!(program.window = FindWindow(DefaultRootWindow(display), program.pid, pid_atom))) {
    int status;
    if (waitpid(program.pid, &status, WNOHANG) == program.pid)
      Fail("the program ended before its window appeared (status " + std::to_string(status) + ")");
    if (Clock::now() > end)
      Fail("no window appeared");
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return program;
}

void Focus(const Program& program) {
  XRaiseWindow(display, program.window);
  XSetInputFocus(display, program.window, RevertToParent, CurrentTime);
  XSync(display, False);
  // The editor takes the keys once the window has the focus.
  const auto end = Clock::now() + kDeadline;
  for (;;) {
    Window focused;
    int revert;
    XGetInputFocus(display, &focused, &revert);
    Window w = focused, root_return, parent = 0, *children = nullptr;
    unsigned count;
    bool inside = false;
    while (w && w != DefaultRootWindow(display)) {
      if (w == program.window) {
        inside = true;
        break;
      }
      if (!XQueryTree(display, w, &root_return, &parent, &children, &count))
        break;
      if (children)
        XFree(children);
      w = parent;
    }
    if (inside)
      return;
    if (Clock::now() > end)
      Fail("the window never took the focus");
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    XSetInputFocus(display, program.window, RevertToParent, CurrentTime);
    XSync(display, False);
  }
}

// Ends the program with `signal` and waits for it; its exit status.
int End(Program& program, int signal) {
  kill(program.pid, signal);
  int status = 0;
  waitpid(program.pid, &status, 0);
  program.pid = -1;
  return status;
}

// The script's n-th key: letters, now and then a space or a line break.
char ScriptKey(std::size_t n, char first_letter) {
  if (n % 11 == 10)
    return '\n';
  if (n % 7 == 6)
    return ' ';
  return static_cast<char>(first_letter + n % 13);
}

// What the editor holds after the keys of `typed`: Return gives CR LF.
std::string EditorText(const std::string& typed) {
  std::string text;
  for (const char c : typed)
    text += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return text;
}

void SendKey(char c) {
  const KeySym sym = c == '\n' ? XK_Return : c == ' ' ? XK_space : static_cast<KeySym>(c);
  const KeyCode code = XKeysymToKeycode(display, sym);
  XTestFakeKeyEvent(display, code, True, CurrentTime);
  XTestFakeKeyEvent(display, code, False, CurrentTime);
  XSync(display, False);
}

struct Typist {
  explicit Typist(char first) : first_letter(first) {}
  char first_letter;
  std::string sent;
  std::vector<Clock::time_point> times;
  void Key() {
    const char c = ScriptKey(sent.size(), first_letter);
    SendKey(c);
    sent.push_back(c);
    times.push_back(Clock::now());
  }
  // The keys sent up to `grace` before `kill`.
  std::string SentBefore(Clock::time_point kill) const {
    std::size_t n = 0;
    while (n < times.size() && times[n] + kGrace <= kill)
      ++n;
    return sent.substr(0, n);
  }
};

// The folder and the program's output beside it.
void RemoveFolder(const fs::path& folder) {
  fs::remove_all(folder);
  fs::remove(folder.string() + ".log");
}

fs::path MakeFolder() {
  char name[] = "/tmp/dide-kill.XXXXXX";
  if (!mkdtemp(name))
    Fail("mkdtemp");
  const fs::path folder = name;
  std::error_code error;
  fs::create_hard_link(program_path, folder / "dide", error);
  if (error)
    fs::copy_file(program_path, folder / "dide");
  return folder;
}

// What the next start shows: started, ended with SIGTERM (which saves as a
// close does), and its saved text read back without the mark; the folder
// then holds no journal.
std::string NextStartsText(const fs::path& folder, const std::string& what) {
  Program next = Start(folder);
  const int status = End(next, SIGTERM);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    Fail(what + ": the next start did not end cleanly");
  for (const std::string& name : Names(folder)) {
    if (name.find(".unsaved") != std::string::npos && name.find(".bak") == std::string::npos)
      Fail(what + ": a journal is left after a clean end: " + Joined(Names(folder)));
  }
  std::string text = FileText(folder / "VUV_TEMP.TXT");
  if (text.rfind("\xEF\xBB\xBF", 0) == 0)
    text.erase(0, 3);
  return text;
}

// The text that came back against what was typed: every key sent in time,
// in order, and nothing else.
void Check(const std::string& shown, const Typist& typist, Clock::time_point kill,
           const std::string& what) {
  const std::string all = EditorText(typist.sent);
  const std::string needed = EditorText(typist.SentBefore(kill));
  const bool prefix = all.compare(0, shown.size(), shown) == 0 && shown.size() <= all.size();
  if (!prefix || shown.size() < needed.size()) {
    characters_lost += static_cast<long>(needed.size());
    Fail(what + ": the next start shows [" + shown + "], typed [" + all + "], needed [" + needed +
         "]");
  }
}

// The length of the folder's journal, 0 while there is none.
std::uintmax_t JournalSize(const fs::path& folder) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(folder / "VUV_TEMP.TXT.unsaved", error);
  return error ? 0 : size;
}

// Waits until the journal is longer than `size`: the program has taken in
// the key sent since, as its edit is journaled before the next input.
void WaitUntilJournaled(const fs::path& folder, std::uintmax_t size, const std::string& what) {
  const auto end = Clock::now() + kDeadline;
  while (JournalSize(folder) <= size) {
    if (Clock::now() > end)
      Fail(what + " never reached the journal");
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void KillRuns(long runs) {
  std::mt19937 random(static_cast<unsigned>(Clock::now().time_since_epoch().count()));
  for (long run = 0; run < runs; ++run) {
    const fs::path folder = MakeFolder();
    Program program = Start(folder);
    Focus(program);
    Typist typist('a');
    // Up to 60 keys, 2 to 8 ms apart, the kill anywhere among them.
    const int keys_before_kill = static_cast<int>(random() % 60);
    for (int i = 0; i < keys_before_kill; ++i) {
      typist.Key();
      // The first edit also makes the journal and is the program's first
      // key, which on a loaded machine can take longer than the grace: the
      // rest are timed from when it is in. A kill while the journal is made
      // is the fault suite's, which counts the finished edits exactly.
      if (i == 0)
        WaitUntilJournaled(folder, 0, "run " + std::to_string(run) + ": the first key");
      std::this_thread::sleep_for(std::chrono::microseconds(2000 + random() % 6000));
    }
    // Sometimes the kill comes a while after the last key, past the grace.
    if (random() % 4 == 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(random() % 400));
    const Clock::time_point kill_time = Clock::now();
    End(program, SIGKILL);
    ++runs_done;
    Check(NextStartsText(folder, "run " + std::to_string(run)), typist, kill_time,
          "run " + std::to_string(run));
    RemoveFolder(folder);
  }
  std::printf("ok [kill]: %ld runs, every key sent 0.2 s before the kill came back\n", runs);
}

void TwoWindows() {
  const fs::path folder = MakeFolder();
  Program first = Start(folder);
  Program second = Start(folder);
  Typist a('a'), n('n');
  for (int i = 0; i < 30; ++i) {
    Focus(first);
    a.Key();
    Focus(second);
    n.Key();
  }
  std::this_thread::sleep_for(kGrace);
  const Clock::time_point kill_time = Clock::now();
  kill(first.pid, SIGKILL);
  kill(second.pid, SIGKILL);
  End(first, SIGKILL);
  End(second, SIGKILL);
  runs_done += 2;
  // One text comes into the editor, the other into the first free backup
  // name; which is which depends on which window made its journal first.
  const std::string shown = NextStartsText(folder, "two windows");
  std::string backup = FileText(folder / "VUV_TEMP.TXT.bak");
  if (backup.rfind("\xEF\xBB\xBF", 0) == 0)
    backup.erase(0, 3);
  const bool first_shown = !shown.empty() && shown[0] == 'a';
  Check(first_shown ? shown : backup, a, kill_time, "two windows, the first");
  Check(first_shown ? backup : shown, n, kill_time, "two windows, the second");
  RemoveFolder(folder);
  std::printf(
      "ok [two-windows]: both texts came back, one in the editor, one in VUV_TEMP.TXT.bak\n");
}

void BesideLive() {
  const fs::path folder = MakeFolder();
  Program live = Start(folder);
  Focus(live);
  Typist l('n');
  for (int i = 0; i < 20; ++i)
    l.Key();
  Program dead = Start(folder);
  Focus(dead);
  Typist d('a');
  for (int i = 0; i < 20; ++i)
    d.Key();
  std::this_thread::sleep_for(kGrace);
  const Clock::time_point kill_time = Clock::now();
  End(dead, SIGKILL);
  ++runs_done;
  // The next start takes the dead window's journal, not the live one's.
  Program next = Start(folder);
  End(next, SIGTERM);
  std::string shown = FileText(folder / "VUV_TEMP.TXT");
  shown.erase(0, shown.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0);
  Check(shown, d, kill_time, "beside a live window, the dead one");
  const std::vector<std::string> names = Names(folder);
  if (Joined(names) != "VUV_TEMP.TXT VUV_TEMP.TXT.unsaved dide dide.dat")
    Fail("beside a live window: the folder holds " + Joined(names));
  // The live window goes on and closes cleanly; its text keeps the newer
  // file's as a backup, as the close rules say for a file changed meanwhile.
  Focus(live);
  const std::uintmax_t journal_size = JournalSize(folder);
  l.Key();
  // A signal could overtake a key the program has not read yet.
  WaitUntilJournaled(folder, journal_size, "beside a live window: the live one's last key");
  End(live, SIGTERM);
  std::string kept = FileText(folder / "VUV_TEMP.TXT");
  kept.erase(0, kept.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0);
  if (kept != EditorText(l.sent) || fs::exists(folder / "VUV_TEMP.TXT.unsaved"))
    Fail("beside a live window: the live one's close left " + Joined(Names(folder)) +
         ", the file holding [" + kept + "], typed [" + EditorText(l.sent) + "]");
  RemoveFolder(folder);
  std::printf(
      "ok [beside-live]: the dead window's text came back, the live one's journal was left "
      "alone\n");
}

void ReadOnly() {
  if (geteuid() != 0) {
    std::printf("ok [read-only]: skipped, mounting needs root\n");
    return;
  }
  const fs::path folder = MakeFolder();
  if (mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
      mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
    std::printf("ok [read-only]: skipped, the folder could not be mounted read-only\n");
    RemoveFolder(folder);
    return;
  }
  Program program = Start(folder);
  Focus(program);
  Typist t('a');
  for (int i = 0; i < 20; ++i)
    t.Key();
  std::this_thread::sleep_for(kGrace);
  int status = 0;
  const bool alive = waitpid(program.pid, &status, WNOHANG) == 0;
  End(program, SIGKILL);
  const std::vector<std::string> names = Names(folder);
  umount2(folder.c_str(), MNT_DETACH);
  RemoveFolder(folder);
  if (!alive || Joined(names) != "dide")
    Fail("read-only folder: the program died or a file appeared: " + Joined(names));
  std::printf("ok [read-only]: no journal could be made and typing went on\n");
}

void WriteFigures(const std::string& scenario) {
  const char* dir = std::getenv("DIDE_RELIABILITY_DIR");
  if (!dir)
    return;
  fs::create_directories(dir);
  char date[32];
  const std::time_t now = std::time(nullptr);
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&now));
  std::ofstream out(fs::path(dir) / ("journal-kill-" + scenario + ".txt"), std::ios::binary);
  out << "scenario=" << scenario << "\nkill_runs=" << runs_done
      << "\ncharacters_lost=" << characters_lost << "\ndate=" << date << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: journal-kill PROGRAM SCENARIO [RUNS]\n");
    return 2;
  }
  program_path = fs::absolute(argv[1]).string();
  const std::string scenario = argv[2];
  display = XOpenDisplay(nullptr);
  if (!display)
    Fail("no X display");
  // Windows come and go while the tree is searched.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  if (scenario == "kill")
    KillRuns(argc > 3 ? std::atol(argv[3]) : 200);
  else if (scenario == "two-windows")
    TwoWindows();
  else if (scenario == "beside-live")
    BesideLive();
  else if (scenario == "read-only")
    ReadOnly();
  else
    Fail("unknown scenario " + scenario);
  WriteFigures(scenario);
  XCloseDisplay(display);
  return 0;
}
