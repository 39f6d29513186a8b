#pragma once
// The main window's life from the show step to the end of the program, the
// same on every platform: the show step before the window first appears, the
// close step at every close request, the end of the user's session, the
// error box for an error that escapes a handler, and the boxes for what the
// handlers have to tell the user. Each platform supplies only its own calls
// (FormPlatform) and drives this class from its events.

#include <optional>

#include <exception>

#include "ui/Form.h"

namespace dide::ui {

// What a platform does for the window's life.
class FormPlatform {
 public:
  // Makes the window visible, in the state the launcher asked for.
  virtual void MakeVisible() = 0;
  // The platform's error box for `error`: the application title as caption,
  // the error's message (UTF-8 in what()), an error icon and an OK button.
  // Returns once the user has closed it. An error that carries a Message
  // shows it in the user's order.
  virtual void ShowErrorBox(std::exception_ptr error) = 0;
  // The same box for a notice, with a warning icon.
  virtual void ShowNoticeBox(const Message& message) = 0;
  // Has the message loop call FormLifecycle::AfterShow soon.
  virtual void PostAfterShow() = 0;
  // Ends the message loop; the window is not closed first.
  virtual void EndMessageLoop() = 0;

 protected:
  ~FormPlatform() = default;
};

class FormLifecycle {
 public:
  FormLifecycle(FormHandlers& handlers, FormPlatform& platform)
      : handlers_(handlers), platform_(platform) {}
  FormLifecycle(const FormLifecycle&) = delete;
  FormLifecycle& operator=(const FormLifecycle&) = delete;

  // FormShow, then the window appears. An error that escapes FormShow is shown
  // in the error box first; the window appears all the same. A notice that
  // FormShow left is shown from the message loop (AfterShow), over the
  // visible window.
  void Show();
  void AfterShow();

  // A close request: FormClose, and true when the window may close. An error
  // that escapes FormClose is shown in the error box and keeps the window
  // open (false), so that the text it holds is not lost; the next request
  // runs FormClose again. A notice that FormClose left is shown before the
  // window closes. Once FormClose has finished, every request says yes at
  // once; one that comes while the box of another is open waits for the
  // user's answer to that box (false).
  bool CloseRequest();

  // The session ends: FormClose, unless a close has already run it to its
  // end or is running it now, and then the message loop ends. Also while the
  // error box of a close is open: the text is tried once more. An error that
  // escapes FormClose here is not shown, nor is a notice, as nobody is left
  // to read them: FormClose has saved what it could.
  void EndSession();

 private:
  void ShowNotice(const Message& notice);
  // Runs FormClose; false, with the error in `error`, when one escaped it.
  bool RunFormClose(std::exception_ptr& error);

  FormHandlers& handlers_;
  FormPlatform& platform_;
  std::optional<Message> show_notice_;
  bool in_form_close_ = false;  // FormClose is running
  bool closing_ = false;        // a close request's FormClose, or the box after it, is running
  bool closed_ = false;         // FormClose has finished, or the session has ended
};

}  // namespace dide::ui
