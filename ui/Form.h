#pragma once
// The component layer as the application sees it: the main window with its
// editor, its status bar and its hidden line buffer. ui/qt and ui/win32 each
// implement it on their platform's own controls.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "text/TextControl.h"
#include "ui/Message.h"
#include "ui/Timer.h"

namespace dide::ui {

// A status bar in simple mode: one left-aligned text across the whole bar.
class StatusBar {
 public:
  virtual void SetSimpleText(std::u16string_view text) = 0;

 protected:
  ~StatusBar() = default;
};

// A window's outer rectangle, frame included.
struct Bounds {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;

  friend bool operator==(const Bounds&, const Bounds&) = default;
};

// The main window. Its bounds are its outer rectangle, frame included, in
// the pixels the window system gives a program that knows nothing of the
// display's scale: while it is minimised they hold its normal rectangle,
// while it is maximised the maximised one. Setting one of Left, Top, Width
// and Height changes that one alone.
class Form {
 public:
  virtual Bounds GetBounds() const = 0;
  virtual void SetBounds(const Bounds& bounds) = 0;

  std::int32_t Left() const { return GetBounds().left; }
  std::int32_t Top() const { return GetBounds().top; }
  std::int32_t Width() const { return GetBounds().width; }
  std::int32_t Height() const { return GetBounds().height; }
  void SetLeft(std::int32_t value) { Change(&Bounds::left, value); }
  void SetTop(std::int32_t value) { Change(&Bounds::top, value); }
  void SetWidth(std::int32_t value) { Change(&Bounds::width, value); }
  void SetHeight(std::int32_t value) { Change(&Bounds::height, value); }

  // The editor, filling the window above the status bar.
  virtual TextControl& Memo1() = 0;
  virtual StatusBar& StatusBar1() = 0;
  // A real control of the editor's kind that is never visible and never
  // takes the focus, used as a line buffer.
  virtual TextControl& MemoT() = 0;
  // A single-shot timer of the window's thread.
  virtual SingleShotTimer& Timer1() = 0;

 protected:
  ~Form() = default;

 private:
  void Change(std::int32_t Bounds::*value, std::int32_t to) {
    Bounds bounds = GetBounds();
    bounds.*value = to;
    SetBounds(bounds);
  }
};

// The application's two handlers on its main window.
class FormHandlers {
 public:
  virtual ~FormHandlers() = default;
  // Once, before the window first becomes visible.
  virtual void FormShow() = 0;
  // On a close request, while the window and the editor's text still exist;
  // also when the user's session ends.
  virtual void FormClose() = 0;
  // What the user is to be told after FormShow, once the window is visible,
  // or after a FormClose that ends the window, before it closes; each notice
  // is taken once. The end of the session shows none.
  virtual std::optional<Message> TakeNotice() { return std::nullopt; }
};

}  // namespace dide::ui
