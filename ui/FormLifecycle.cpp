#include "ui/FormLifecycle.h"

namespace dide::ui {

void FormLifecycle::Show() {
  try {
    handlers_.FormShow();
  } catch (...) {
    platform_.ShowErrorBox(std::current_exception());
  }
  platform_.MakeVisible();
}

bool FormLifecycle::CloseRequest() {
  if (closed_)
    return true;
  if (closing_)
    return false;
  closing_ = true;
  try {
    handlers_.FormClose();
    closed_ = true;
  } catch (...) {
    platform_.ShowErrorBox(std::current_exception());
  }
  closing_ = false;
  return closed_;
}

void FormLifecycle::EndSession() {
  if (!closed_ && !closing_) {
    closing_ = true;
    try {
      handlers_.FormClose();
    } catch (...) {
      // The session is over; the edits are saved as far as they could be.
    }
    closing_ = false;
  }
  closed_ = true;
  platform_.EndMessageLoop();
}

}  // namespace dide::ui
