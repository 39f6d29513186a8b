#pragma once
// The main window's life on Qt: the shared FormLifecycle, driven by the
// window's close requests, with Qt's error box and Qt's message loop.

#include <QObject>

#include "ui/Form.h"
#include "ui/FormLifecycle.h"
#include "ui/qt/MainWindow.h"

namespace dide::ui {

class WindowLifecycle final : private FormPlatform {
 public:
  // From now on every close request of `window` runs the close step.
  WindowLifecycle(MainWindow& window, FormHandlers& handlers);
  WindowLifecycle(const WindowLifecycle&) = delete;
  WindowLifecycle& operator=(const WindowLifecycle&) = delete;

  // See FormLifecycle.
  void Show() { lifecycle_.Show(); }
  void EndSession() { lifecycle_.EndSession(); }

 private:
  void MakeVisible() override;
  void ShowErrorBox(std::exception_ptr error) override;
  void ShowNoticeBox(const Message& message) override;
  void PostAfterShow() override;
  void EndMessageLoop() override;

  MainWindow& window_;
  FormLifecycle lifecycle_;
  // What the message loop is to call on this object's behalf goes with it.
  QObject calls_;
  // The error box of the show step has no parent: the window is not yet
  // visible then.
  bool shown_ = false;
};

}  // namespace dide::ui
