#include <memory>

#include "app/Unit1.h"
#include "sys/ExecutablePath.h"
#include "text/TextEncoding.h"
#include "ui/Application.h"

int main() {
  // The ANSI code page is fixed once, at start-up, for the whole run.
  (void)dide::TextEncoding::ANSI();
  return dide::ui::RunApplication(
      [](dide::ui::Form& form) -> std::unique_ptr<dide::ui::FormHandlers> {
        return std::make_unique<dide::TForm1>(form, dide::sys::ExecutablePath());
      });
}
