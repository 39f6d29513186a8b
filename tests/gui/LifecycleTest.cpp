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
#include <QPointer>
#include <QTimer>
#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>

#include "tests/gui/GuiTest.h"
#include "tests/gui/WindowParts.h"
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
    test::SetTextOf(test::Memo1Of(window_), u"shown");
    notice_ = show_notice;
    if (show_fails)
      throw std::runtime_error("the show step failed");
  }

  void FormClose() override {
    ++closes;
    visible_during_close = window_.isVisible();
    text_at_close = test::TextOf(test::Memo1Of(window_));
    if (closes_that_fail > 0) {
      --closes_that_fail;
      throw std::runtime_error("the close step failed");
    }
    notice_ = close_notice;
  }

  std::optional<Message> TakeNotice() override { return std::exchange(notice_, std::nullopt); }

  bool show_fails = false;
  int closes_that_fail = 0;
  std::optional<Message> show_notice;
  std::optional<Message> close_notice;
  int shows = 0;
  int closes = 0;
  bool visible_during_show = true;
  bool visible_during_close = false;
  std::u16string text_at_close;

 private:
  MainWindow& window_;
  std::optional<Message> notice_;
};

// Once a box is open, runs `while_open` with it (once), then answers it with
// OK if it is still open.
class WhileBoxIsOpen {
 public:
  explicit WhileBoxIsOpen(std::function<void()> while_open) {
    QObject::connect(&timer_, &QTimer::timeout, [this, while_open] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || ran_)
        return;
      ran_ = true;
      text = box->text();
      const QPointer<QMessageBox> still(box);
      while_open();
      if (still)
        still->button(QMessageBox::Ok)->click();
    });
    timer_.start(10);
  }
  bool Ran() const { return ran_; }
  QString text;

 private:
  QTimer timer_;
  bool ran_ = false;
};

const Message kNotice{"\u304A\u77E5\u3089\u305B", "a notice"};

// The notice as the box shows it in this run's locale.
QString InThisLocale(const Message& message) {
  return QString::fromStdString(
      InReadingOrder(message, qgetenv("DIDE_TEST_JAPANESE_FIRST") == "1"));
}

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
    QCOMPARE(test::TextOf(test::Memo1Of(window)), u"shown");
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

  void noticeOfTheShowStepAppearsOnceOverTheVisibleWindow() {
    MainWindow window;
    ProbeHandlers handlers(window);
    handlers.show_notice = kNotice;
    WindowLifecycle lifecycle(window, handlers);
    test::ErrorBoxAnswerer answerer(window);
    lifecycle.Show();
    QCOMPARE(answerer.boxes, 0);
    QTRY_COMPARE(answerer.boxes, 1);
    QVERIFY(answerer.main_window_visible);
    QCOMPARE(answerer.title, Q(kApplicationTitle));
    QCOMPARE(answerer.icon, QMessageBox::Warning);
    QCOMPARE(answerer.text, InThisLocale(kNotice));
    QTest::qWait(50);
    QCOMPARE(answerer.boxes, 1);
    QVERIFY(window.close());
    QCOMPARE(answerer.boxes, 1);
  }

  // The user has typed nothing while the show step's box is open: a close
  // request then closes the window as any other.
  void closeRequestWhileTheShowNoticeIsOpenClosesTheWindow() {
    MainWindow window;
    ProbeHandlers handlers(window);
    handlers.show_notice = kNotice;
    WindowLifecycle lifecycle(window, handlers);
    bool closed = false;
    WhileBoxIsOpen box([&] { closed = window.close(); });
    lifecycle.Show();
    QTRY_VERIFY(box.Ran());
    QVERIFY(closed);
    QCOMPARE(handlers.closes, 1);
    QVERIFY(!window.isVisible());
  }

  void noticeOfTheCloseStepIsShownBeforeTheWindowClosesAndHoldsOffOtherRequests() {
    MainWindow window;
    ProbeHandlers handlers(window);
    handlers.close_notice = kNotice;
    WindowLifecycle lifecycle(window, handlers);
    lifecycle.Show();
    bool visible = false;
    bool visible_after_another_request = false;
    WhileBoxIsOpen box([&] {
      visible = window.isVisible();
      window.close();
      visible_after_another_request = window.isVisible();
    });
    QVERIFY(window.close());
    QVERIFY(box.Ran());
    QCOMPARE(box.text, InThisLocale(kNotice));
    QVERIFY(visible);
    QVERIFY(visible_after_another_request);  // it waited for the box
    QCOMPARE(handlers.closes, 1);
    QVERIFY(!window.isVisible());
  }

  // The session ends while the error box of a close is open: the close
  // step runs once more (the text may fit somewhere now) and the loop ends.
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

  void sessionEndWhileTheErrorBoxIsOpenTriesTheCloseStepOnceMore() {
    MainWindow window;
    ProbeHandlers handlers(window);
    handlers.closes_that_fail = 1;
    WindowLifecycle lifecycle(window, handlers);
    lifecycle.Show();
    WhileBoxIsOpen box([&] { lifecycle.EndSession(); });
    // In the application's own loop, as the program runs; the end of the
    // session ends it.
    QTimer::singleShot(0, &window, [&window] { window.close(); });
    QTimer::singleShot(60000, [] { QCoreApplication::exit(99); });
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(box.Ran());
    QCOMPARE(handlers.closes, 2);
    QVERIFY(window.close());
    QCOMPARE(handlers.closes, 2);
  }

  void sessionEndShowsNoNotice() {
    MainWindow window;
    ProbeHandlers handlers(window);
    handlers.close_notice = kNotice;
    WindowLifecycle lifecycle(window, handlers);
    lifecycle.Show();
    test::ErrorBoxAnswerer answerer(window);
    lifecycle.EndSession();
    QCOMPARE(handlers.closes, 1);
    QTest::qWait(50);
    QCOMPARE(answerer.boxes, 0);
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
