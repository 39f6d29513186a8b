#include "ui/qt/SaveAtExit.h"

#include <cstdlib>
#include <thread>
#include <utility>

namespace dide::ui {
namespace {

std::function<void()>* g_save = nullptr;
std::thread::id g_main_thread;
bool g_registered = false;

extern "C" void SaveOnExit() {
  // An exit from another thread would save while the main thread still
  // works on the same text; the window's own steps are left to it then.
  if (!g_save || std::this_thread::get_id() != g_main_thread)
    return;
  std::function<void()> save = std::move(*g_save);
  g_save = nullptr;
  try {
    save();
  } catch (...) {
    // Nobody is left to tell; the files are as far saved as they could be.
  }
  // The rest of the exit would take down what Qt built on the lost
  // connection; the files are closed, nothing else needs doing.
  std::_Exit(0);
}

}  // namespace

SaveAtExit::SaveAtExit(std::function<void()> save) {
  static std::function<void()> armed;
  armed = std::move(save);
  g_save = &armed;
  g_main_thread = std::this_thread::get_id();
  // Registered once per process; the exit runs handlers in reverse order, so
  // this one runs before the statics built while Qt started are destroyed,
  // and after those built since.
  if (!g_registered)
    g_registered = std::atexit(&SaveOnExit) == 0;
}

SaveAtExit::~SaveAtExit() {
  if (g_save) {
    *g_save = nullptr;
    g_save = nullptr;
  }
}

}  // namespace dide::ui
