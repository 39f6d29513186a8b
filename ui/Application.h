#pragma once
// The application object: starts the platform's UI, creates the main window
// hidden, runs FormShow and only then shows the window in the state the
// launcher asked for, runs the message loop, and runs FormClose on a close
// request or at the end of the user's session. An exception that escapes a
// handler is shown in the error box; one from FormClose keeps the window
// open. Returns the program's exit status, 0 however the program ends.

#include <functional>
#include <memory>

#include "ui/Form.h"

namespace dide::ui {

// The window caption, also the taskbar button's text.
inline constexpr char16_t kCaption[] = u"Dide－ヌポラテ";
// The application title, seen only as the error box's caption.
inline constexpr char16_t kApplicationTitle[] = u"Dide - ヌポラテ";

using HandlersFactory = std::function<std::unique_ptr<FormHandlers>(Form&)>;

int RunApplication(const HandlersFactory& make_handlers);

}  // namespace dide::ui
