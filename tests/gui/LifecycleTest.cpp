// The window's life on real widgets: the show step runs once before the
// window appears, every close request runs the close step, an error that
// escapes a handler is shown in the error box (and keeps the window open when
// it came from the close step), the end of the session saves once and ends
// the message loop, and SIGTERM, SIGHUP, SIGINT and SIGQUIT reach the loop as
// ordinary calls.

#include <signal.h>

#include <QAbstractButton>
#include <QEventLoop>
#include <QMessageBox>
#include <QTimer>
#include <stdexcept>

#include "tests/gui/GuiTest.h"
#include "ui/Application.h"
#include "ui/qt/MainWindow.h"
#include "ui/qt/TerminationSignals.h"
#include "ui/qt/WindowLifecycle.h"

namespace dide::ui {
namespace {

using test::Q;

// Handlers that record what the window looked like when they ran.
class ProbeHandlers final : public FormHandlers {
 public:
  explicit ProbeHandlers(MainWindow& window) : window_(window) {}

  void FormShow() override {
    ++shows;
    visible_during_show = window_.isVisible();
    window_.SetLeft(70);
    window_.SetTop(80);
    window_.SetWidth(300);
    window_.SetHeight(200);
    window_.Memo1().ReplaceText(u"shown");
    if (show_fails)
      throw std::runtime_error("the show step failed");
  }

  void FormClose() override {
    ++closes;
    visible_during_close = window_.isVisible();
    text_at_close = window_.Memo1().Text();
    if (closes_that_fail > 0) {
      --closes_that_fail;
      throw std::runtime_error("the close step failed");
    }
  }

  bool show_fails = false;
  int closes_that_fail = 0;
  int shows = 0;
  int closes = 0;
  bool visible_during_show = true;
  bool visible_during_close = false;
  std::u16string text_at_close;

 private:
  MainWindow& window_;
};

}  // namespace

class LifecycleTest : public QObject {
  Q_OBJECT

 private slots:
  void showStepRunsOnceBeforeTheWindowAppears() {
    MainWindow window;
    ProbeHandlers handlers(window);
    WindowLifecycle lifecycle(window, handlers);
    lifecycle.Show();
    QCOMPARE(handlers.shows, 1);
    QVERIFY(!handlers.visible_during_show);
    QVERIFY(window.isVisible());
    QCOMPARE(window.geometry(), QRect(70, 80, 300, 200));
    QCOMPARE(window.Memo1().Text(), u"shown");
    window.showMinimized();
    window.showNormal();
    QCOMPARE(handlers.shows, 1);
  }

  void errorFromTheShowStepIsShownAndTheWindowStillAppears() {
    MainWindow window;
    ProbeHandlers handlers(window);
    handlers.show_fails = true;
    WindowLifecycle lifecycle(window, handlers);
    test::ErrorBoxAnswerer answerer(window);
    lifecycle.Show();
    QCOMPARE(answerer.boxes, 1);
    QCOMPARE(answerer.title, Q(kApplicationTitle));
    QCOMPARE(answerer.title, QStringLiteral(u"Dide - \u30CC\u30DD\u30E9\u30C6"));
    QCOMPARE(answerer.text, QStringLiteral("the show step failed"));
    QCOMPARE(answerer.icon, QMessageBox::Critical);
    QVERIFY(!answerer.main_window_visible);
    QVERIFY(window.isVisible());
    QCOMPARE(window.geometry(), QRect(70, 80, 300, 200));
  }

  void closeRequestRunsTheCloseStepWhileTheWindowStillHoldsTheText() {
    MainWindow window;
    ProbeHandlers handlers(window);
    WindowLifecycle lifecycle(window, handlers);
    lifecycle.Show();
    QVERIFY(window.close());
    QCOMPARE(handlers.closes, 1);
    QVERIFY(handlers.visible_during_close);
    QCOMPARE(handlers.text_at_close, u"shown");
    QVERIFY(!window.isVisible());
  }

  void closeRequestWhileMinimisedOrMaximisedRunsTheSameStep_data() {
    QTest::addColumn<int>("state");
    QTest::newRow("minimised") << int(Qt::WindowMinimized);
    QTest::newRow("maximised") << int(Qt::WindowMaximized);
  }

  void closeRequestWhileMinimisedOrMaximisedRunsTheSameStep() {
    QFETCH(int, state);
    MainWindow window;
    ProbeHandlers handlers(window);
    WindowLifecycle lifecycle(window, handlers);
    lifecycle.Show();
    window.setWindowState(Qt::WindowStates(state));
    QTRY_VERIFY(window.windowState() & Qt::WindowStates(state));
    QVERIFY(window.close());
    QCOMPARE(handlers.closes, 1);
    QCOMPARE(handlers.text_at_close, u"shown");
  }

  void errorFromTheCloseStepIsShownAndKeepsTheWindowOpen() {
    MainWindow window;
    ProbeHandlers handlers(window);
    handlers.closes_that_fail = 1;
    WindowLifecycle lifecycle(window, handlers);
    lifecycle.Show();
    {
      test::ErrorBoxAnswerer answerer(window);
      QVERIFY(!window.close());
      QCOMPARE(answerer.boxes, 1);
      QCOMPARE(answerer.title, Q(kApplicationTitle));
      QCOMPARE(answerer.text, QStringLiteral("the close step failed"));
      QCOMPARE(answerer.icon, QMessageBox::Critical);
    }
    QVERIFY(window.isVisible());
    QCOMPARE(handlers.closes, 1);
    // The next request runs the close step again; this time it succeeds.
    QVERIFY(window.close());
    QCOMPARE(handlers.closes, 2);
    QVERIFY(!window.isVisible());
  }

  void sessionEndRunsTheCloseStepOnceAndEndsTheLoop() {
    MainWindow window;
    ProbeHandlers handlers(window);
    WindowLifecycle lifecycle(window, handlers);
    lifecycle.Show();
    QTimer::singleShot(0, [&lifecycle] { lifecycle.EndSession(); });
    QEventLoop loop;
    QTimer::singleShot(60000, &loop, [&loop] { loop.exit(99); });  // a hung loop fails, not hangs
    QCOMPARE(loop.exec(), 0);
    QCOMPARE(handlers.closes, 1);
    QCOMPARE(handlers.text_at_close, u"shown");
    // Whatever asks afterwards, the close step does not run again.
    QVERIFY(window.close());
    lifecycle.EndSession();
    QCOMPARE(handlers.closes, 1);
  }

  void sessionEndAfterACloseDoesNotSaveAgain() {
    MainWindow window;
    ProbeHandlers handlers(window);
    WindowLifecycle lifecycle(window, handlers);
    lifecycle.Show();
    QVERIFY(window.close());
    lifecycle.EndSession();
    QCOMPARE(handlers.closes, 1);
  }

  void sessionEndSavesEvenWhenTheCloseStepFails() {
    MainWindow window;
    ProbeHandlers handlers(window);
    handlers.closes_that_fail = 1;
    WindowLifecycle lifecycle(window, handlers);
    lifecycle.Show();
    test::ErrorBoxAnswerer answerer(window);
    lifecycle.EndSession();
    QCOMPARE(handlers.closes, 1);
    QTest::qWait(50);
    QCOMPARE(answerer.boxes, 0);  // nobody is left to read it
    QVERIFY(window.close());      // and it is over: no second attempt
    QCOMPARE(handlers.closes, 1);
  }

  void terminationSignalsReachTheLoopAsOrdinaryCalls() {
    // Started as a terminal's foreground program is, whatever started this test.
    signal(SIGINT, SIG_DFL);
    signal(SIGQUIT, SIG_DFL);
    TerminationSignals signals_;
    int calls = 0;
    // A signal before the loop listens waits for it instead of ending the program.
    QCOMPARE(raise(SIGTERM), 0);
    QTest::qWait(20);
    signals_.Connect([&calls] { ++calls; });
    QTRY_COMPARE(calls, 1);

    // Each of the four, from the session's end and from the terminal.
    for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) {
      const int before = calls;
      QCOMPARE(raise(signal), 0);
      QCOMPARE(calls, before);  // not from inside the signal handler
      QTRY_COMPARE(calls, before + 1);
    }
  }

  // A shell starts a background program with the keyboard's signals ignored;
  // they stay ignored, and the others are caught all the same.
  void keyboardSignalsIgnoredAtTheStartStayIgnored() {
    signal(SIGINT, SIG_IGN);
    signal(SIGQUIT, SIG_IGN);
    int calls = 0;
    {
      TerminationSignals signals_;
      signals_.Connect([&calls] { ++calls; });
      struct sigaction now {};
      QCOMPARE(sigaction(SIGQUIT, nullptr, &now), 0);
      QVERIFY(now.sa_handler == SIG_IGN);
      QCOMPARE(raise(SIGINT), 0);
      QCOMPARE(raise(SIGQUIT), 0);
      QTest::qWait(50);
      QCOMPARE(calls, 0);
      QCOMPARE(raise(SIGTERM), 0);
      QTRY_COMPARE(calls, 1);
      signals_.Disconnect();
    }
    struct sigaction after {};
    QCOMPARE(sigaction(SIGINT, nullptr, &after), 0);
    QVERIFY(after.sa_handler == SIG_IGN);  // left as it was found
    signal(SIGINT, SIG_DFL);
    signal(SIGQUIT, SIG_DFL);
  }
};

}  // namespace dide::ui

DIDE_GUI_TEST_MAIN(dide::ui::LifecycleTest)
#include "LifecycleTest.moc"
