#pragma once
// The main window's life between its creation and the end of the message
// loop: the show step before the window first appears, the close step at
// every close request, and the end of the user's session, which saves like a
// close. FormClose never runs again once it has finished.

#include "ui/Form.h"
#include "ui/qt/MainWindow.h"

namespace dide::ui {

class WindowLifecycle {
 public:
  // From now on every close request of `window` runs the close step.
  WindowLifecycle(MainWindow& window, FormHandlers& handlers);
  WindowLifecycle(const WindowLifecycle&) = delete;
  WindowLifecycle& operator=(const WindowLifecycle&) = delete;

  // FormShow, then the window appears at the bounds it set. An error that
  // escapes FormShow is shown in the error box first; the window appears all
  // the same.
  void Show();

  // The session ends: FormClose, unless a close has already run it, and then
  // the message loop ends. An error that escapes FormClose here is not shown,
  // as nobody is left to read it.
  void EndSession();

 private:
  // FormClose; an error that escapes it is shown and keeps the window open.
  bool OnCloseRequest();

  MainWindow& window_;
  FormHandlers& handlers_;
  bool closing_ = false;  // FormClose, or the error box after it, is running
  bool closed_ = false;   // FormClose has finished
};

}  // namespace dide::ui
