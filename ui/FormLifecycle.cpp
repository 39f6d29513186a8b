#include "ui/FormLifecycle.h"

#include <utility>

namespace dide::ui {

void FormLifecycle::Show() {
  try {
    handlers_.FormShow();
  } catch (...) {
    platform_.ShowErrorBox(std::current_exception());
  }
  platform_.MakeVisible();
  show_notice_ = handlers_.TakeNotice();
  if (show_notice_)
    platform_.PostAfterShow();
}

void FormLifecycle::AfterShow() {
  std::optional<Message> notice = std::exchange(show_notice_, std::nullopt);
  if (notice && !closed_ && !closing_ && !in_form_close_)
    ShowNotice(*notice);
}

void FormLifecycle::ShowNotice(const Message& notice) {
  try {
    platform_.ShowNoticeBox(notice);
  } catch (...) {
    // A box that memory could not make: the files are as the notice says.
  }
}

bool FormLifecycle::RunFormClose(std::exception_ptr& error) {
  in_form_close_ = true;
  try {
    handlers_.FormClose();
  } catch (...) {
    error = std::current_exception();
  }
  in_form_close_ = false;
  return !error;
}

bool FormLifecycle::CloseRequest() {
  if (closing_ || in_form_close_)
    return false;  // waits for the user's answer to the box
  if (closed_)
    return true;
  std::exception_ptr error;
  closing_ = true;
  if (RunFormClose(error)) {
    closed_ = true;
    if (const std::optional<Message> notice = handlers_.TakeNotice())
      ShowNotice(*notice);
  } else {
    platform_.ShowErrorBox(error);
  }
  closing_ = false;
  return closed_;
}

void FormLifecycle::EndSession() {
  if (!closed_ && !in_form_close_) {
    std::exception_ptr error;
    // The session is over; the edits are saved as far as they could be.
    (void)RunFormClose(error);
    (void)handlers_.TakeNotice();
  }
  closed_ = true;
  platform_.EndMessageLoop();
}

}  // namespace dide::ui
