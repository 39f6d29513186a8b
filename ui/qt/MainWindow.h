#pragma once
// The main window on Qt: the editor filling the client area above a one-text
// status bar, and the hidden line buffer. Its bounds are its outer rectangle,
// frame included (see WindowFrame.h). Its icon is the program icon, whose
// pixels the executable carries as the resources :/dide/dide-16.rgba and
// dide-32.rgba (tools/make-icon).

#include <QWidget>
#include <cstdint>
#include <functional>

#include "ui/Form.h"
#include "ui/qt/Memo.h"
#include "ui/qt/ScintillaTextControl.h"
#include "ui/qt/SimpleStatusBar.h"
#include "ui/qt/SingleShotTimer.h"
#include "ui/qt/WindowFrame.h"

namespace dide::ui {

class MainWindow final : public QWidget, public Form {
 public:
  // Created hidden, with its native window, so that the window manager can
  // tell its frame before the window is first shown.
  MainWindow();

  Bounds GetBounds() const override;
  void SetBounds(const Bounds& bounds) override;

  ScintillaTextControl& Memo1() override { return memo1_text_; }
  StatusBar& StatusBar1() override { return *status_bar1_; }
  ScintillaTextControl& MemoT() override { return memot_text_; }
  SingleShotTimer& Timer1() override { return timer1_; }

  // Makes the window visible and active at the bounds set so far, brought
  // onto a monitor if they would leave it out of the user's reach (see
  // ui/Placement.h). From then on the bounds follow the window.
  void ShowAtBounds();

  // Asked at every close request; the window closes only when it says yes.
  void SetCloseRequestHandler(std::function<bool()> handler) {
    close_request_ = std::move(handler);
  }

  // The display is gone: from now on the bounds are the last ones known,
  // without a word to the window system.
  void ForgetTheDisplay() { display_lost_ = true; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildLayout();
  FrameExtents CurrentFrame() const;

  Memo* memo1_;
  SimpleStatusBar* status_bar1_;
  Memo* memot_;
  ScintillaTextControl memo1_text_;
  ScintillaTextControl memot_text_;
  QtSingleShotTimer timer1_;
  FrameExtents announced_frame_;
  bool placed_ = false;
  bool display_lost_ = false;
  Bounds bounds_before_show_;
  std::function<bool()> close_request_;
};

}  // namespace dide::ui
