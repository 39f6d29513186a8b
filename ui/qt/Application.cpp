#include "ui/Application.h"

#include <QApplication>
#include <QSessionManager>
#include <exception>

#include "ui/qt/ErrorBox.h"
#include "ui/qt/MainWindow.h"
#include "ui/qt/SaveAtExit.h"
#include "ui/qt/TerminationSignals.h"
#include "ui/qt/WindowLifecycle.h"

namespace dide::ui {

int RunApplication(const HandlersFactory& make_handlers) {
  // Caught from the very start, so that an early end of the session does not
  // kill the program before its window can save.
  TerminationSignals termination;

  // The program reads no arguments; Qt is given only the program's name.
  char name[] = "dide";
  char* argv[] = {name, nullptr};
  int argc = 1;
  // Qt scales the whole window by the screen's factor, which the desktop
  // sets through the Xft.dpi resource, as Windows scales a program that
  // declares no awareness of display scaling; at 96 dpi the factor is 1.
  QApplication application(argc, argv);
  QGuiApplication::setDesktopFileName(QStringLiteral("dide"));

  try {
    MainWindow window;
    const std::unique_ptr<FormHandlers> handlers = make_handlers(window);
    WindowLifecycle lifecycle(window, *handlers);
    lifecycle.Show();

    // Only a window that has been through the show step may save.
    termination.Connect([&lifecycle] { lifecycle.EndSession(); });
    QObject::connect(&application, &QGuiApplication::commitDataRequest, &window,
                     [&lifecycle](QSessionManager&) { lifecycle.EndSession(); });
    {
      // A lost display ends the process from inside the message loop.
      SaveAtExit save_at_exit([&window, &lifecycle] {
        window.ForgetTheDisplay();
        lifecycle.EndSession();
      });
      QApplication::exec();
    }
    termination.Disconnect();
  } catch (...) {
    termination.Disconnect();
    ShowErrorBox(nullptr, std::current_exception());
  }
  return 0;
}

}  // namespace dide::ui
