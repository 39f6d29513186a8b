// The application object on Win32: the common controls, the main window,
// the launcher's initial show state, and the message loop.
#include "ui/Application.h"

#include "ui/win32/CommonControls.h"

#include "sys/win32/Win32.h"
#include "ui/win32/ErrorBox.h"
#include "ui/win32/MainWindow.h"

namespace dide::ui {
namespace {

// The launcher's request: started maximised, or minimised without being
// activated (as a shortcut set to "minimised" starts a program). Anything
// else, or no request, shows the window normally.
int InitialShowCommand() {
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  GetStartupInfoW(&startup);
  if (startup.dwFlags & STARTF_USESHOWWINDOW) {
    if (startup.wShowWindow == SW_SHOWMAXIMIZED)
      return SW_SHOWMAXIMIZED;
    if (startup.wShowWindow == SW_SHOWMINNOACTIVE)
      return SW_SHOWMINNOACTIVE;
  }
  return SW_SHOWNORMAL;
}

}  // namespace

int RunApplication(const HandlersFactory& make_handlers) {
  try {
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);

    win32::MainWindow window(GetModuleHandleW(nullptr));
    if (!window.Exists())
      return 0;
    window.SetHandlers(make_handlers(window));
    window.Show(InitialShowCommand());

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      if (window.TakeTabAsFocusMove(message))
        continue;
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  } catch (...) {
    win32::ShowCurrentError(nullptr);
  }
  // The program ends with status 0 however it ends.
  return 0;
}

}  // namespace dide::ui
