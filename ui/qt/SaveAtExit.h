#pragma once
// The last chance to save when the display goes away. Qt's X11 connection
// ends the process with exit(1) the moment it finds the X server gone ("The
// X11 connection broke"), and Xlib does the same on a fatal I/O error; no
// event reaches the window first. The editor's text is still in memory then,
// so a handler that the exit itself runs can save it: the save runs once,
// on the main thread, and the program then ends with status 0 as it does
// however it ends. The save must make no call to the window system, and
// must not rely on a static object built after it was armed: the exit has
// destroyed those before it runs.

#include <functional>

namespace dide::ui {

class SaveAtExit {
 public:
  // Armed from now on. One object at a time.
  explicit SaveAtExit(std::function<void()> save);
  // Disarmed: an exit after this point is an ordinary one.
  ~SaveAtExit();
  SaveAtExit(const SaveAtExit&) = delete;
  SaveAtExit& operator=(const SaveAtExit&) = delete;
};

}  // namespace dide::ui
