#pragma once
// The component layer as the application sees it: the main window with its
// editor, its status bar and its hidden line buffer. ui/qt and ui/win32 each
// implement it on their platform's own controls.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "text/TextControl.h"

namespace dide::ui {

// A status bar in simple mode: one left-aligned text across the whole bar.
class StatusBar {
 public:
  virtual std::u16string SimpleText() const = 0;
  virtual void SetSimpleText(std::u16string_view text) = 0;

 protected:
  ~StatusBar() = default;
};

// The main window. Left, Top, Width and Height are its outer rectangle, frame
// included, in unscaled screen pixels: while it is minimised they hold its
// normal rectangle, while it is maximised the maximised one. Setting one of
// them changes that one alone.
class Form {
 public:
  virtual std::int32_t Left() const = 0;
  virtual std::int32_t Top() const = 0;
  virtual std::int32_t Width() const = 0;
  virtual std::int32_t Height() const = 0;
  virtual void SetLeft(std::int32_t value) = 0;
  virtual void SetTop(std::int32_t value) = 0;
  virtual void SetWidth(std::int32_t value) = 0;
  virtual void SetHeight(std::int32_t value) = 0;

  // The editor, filling the window above the status bar.
  virtual TextControl& Memo1() = 0;
  virtual StatusBar& StatusBar1() = 0;
  // A real control of the editor's kind that is never visible and never
  // takes the focus, used as a line buffer.
  virtual TextControl& MemoT() = 0;

 protected:
  ~Form() = default;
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
};

}  // namespace dide::ui
