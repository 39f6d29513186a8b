// The window's bounds: the outer rectangle, set one value at a time before
// the window is first shown, given back exactly once it is shown, following
// the window afterwards, and the normal rectangle while minimised. The
// offscreen platform has no window manager, so the frame is zero here; the
// end-to-end suite checks the frame of a real window manager.

#include <QScreen>
#include <limits>

#include "tests/gui/GuiTest.h"
#include "ui/Design.h"
#include "ui/qt/MainWindow.h"
#include "ui/qt/WindowFrame.h"

// Declared at global scope, outside dide::ui, as the macro needs; it lets the test tables carry
// these types through QVariant for addColumn and QFETCH.
Q_DECLARE_METATYPE(dide::ui::Bounds)
Q_DECLARE_METATYPE(dide::ui::FrameExtents)

namespace dide::ui {
namespace {

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

Bounds BoundsOf(const Form& form) {
  return Bounds{form.Left(), form.Top(), form.Width(), form.Height()};
}

void SetAll(Form& form, const Bounds& bounds) {
  form.SetLeft(bounds.left);
  form.SetTop(bounds.top);
  form.SetWidth(bounds.width);
  form.SetHeight(bounds.height);
}

// Comparing these strings instead of the structs makes a failed QCOMPARE print all four numbers of
// both sides.
QString Describe(const Bounds& b) {
  return QStringLiteral("%1, %2, %3 x %4").arg(b.left).arg(b.top).arg(b.width).arg(b.height);
}

}  // namespace

// Qt Test runs the private slots as tests; a slot whose name ends in _data fills the table for the
// slot of the same name without it, which then runs once for each row. The tests that need a
// window make a fresh one, so no bounds carry over between rows.
class BoundsTest : public QObject {
  Q_OBJECT

 private slots:
  void clientRectangleIsInsideTheFrame_data() {
    QTest::addColumn<Bounds>("outer");
    QTest::addColumn<FrameExtents>("frame");
    QTest::addColumn<QRect>("client");
    // The extents are in the order left, right, top, bottom. From 50, 50, 320 x 240 the client
    // starts at 50 + 1 = 51 and 50 + 20 = 70 and measures 320 - 1 - 1 = 318 by 240 - 20 - 5 = 215.
    const FrameExtents openbox{1, 1, 20, 5};
    QTest::newRow("no frame") << Bounds{50, 50, 320, 240} << FrameExtents{}
                              << QRect(50, 50, 320, 240);
    QTest::newRow("openbox frame")
        << Bounds{50, 50, 320, 240} << openbox << QRect(51, 70, 318, 215);
    QTest::newRow("negative position")
        << Bounds{-8, -30, 1936, 1056} << openbox << QRect(-7, -10, 1934, 1031);
    // The subtraction would give 1 - 2 = -1 by 10 - 25 = -15; both sizes are raised to 1.
    QTest::newRow("smaller than the frame") << Bounds{0, 0, 1, 10} << openbox << QRect(1, 20, 1, 1);
    QTest::newRow("no size") << Bounds{5, 5, 0, 0} << FrameExtents{} << QRect(5, 5, 1, 1);
    // The results are held within -32768 to 32767. The inputs are the ends of the 32-bit range, so
    // adding a border of 1 to kMax must not overflow on the way.
    QTest::newRow("largest values")
        << Bounds{kMax, kMax, kMax, kMax} << openbox << QRect(32767, 32767, 32767, 32767);
    QTest::newRow("smallest values")
        << Bounds{kMin, kMin, kMin, kMin} << openbox << QRect(-32768, -32768, 1, 1);
  }

  void clientRectangleIsInsideTheFrame() {
    QFETCH(Bounds, outer);
    QFETCH(FrameExtents, frame);
    QFETCH(QRect, client);
    const QRect got = ClientRect(outer, frame);
    QCOMPARE(got.x(), client.x());
    QCOMPARE(got.y(), client.y());
    QCOMPARE(got.width(), client.width());
    QCOMPARE(got.height(), client.height());
  }

  void outerRectangleAddsTheFrame() {
    const FrameExtents frame{1, 1, 20, 5};
    // The round trip holds only while the client is not raised to its least size. The last case is
    // the smallest that fits this frame: 3 - 2 = 1 by 26 - 25 = 1.
    for (const Bounds& outer :
         {Bounds{50, 50, 320, 240}, Bounds{-8, 0, 1936, 1056}, Bounds{0, 0, 3, 26}}) {
      QCOMPARE(Describe(OuterBounds(ClientRect(outer, frame), frame)), Describe(outer));
    }
    // Going outwards, kMin - 1 and kMax + 2 lie outside 32 bits, so both must stop at the limit
    // instead of wrapping round.
    const Bounds clamped = OuterBounds(QRect(kMin, kMin, kMax, kMax), frame);
    QCOMPARE(clamped.left, kMin);
    QCOMPARE(clamped.width, kMax);
  }

  void settingOneValueChangesOnlyThatOne_data() {
    QTest::addColumn<int>("which");
    QTest::addColumn<int>("value");
    QTest::newRow("Left") << 0 << -8;
    QTest::newRow("Top") << 1 << 700;
    QTest::newRow("Width") << 2 << 0;
    QTest::newRow("Height") << 3 << kMax;
  }

  // Before the window is shown the setters keep what they are given, even a width of 0 or a height
  // of kMax. Limits are applied later, by ShowAtBounds, and setting a value must not show the
  // window.
  void settingOneValueChangesOnlyThatOne() {
    QFETCH(int, which);
    QFETCH(int, value);
    MainWindow window;
    const Bounds before{11, 22, 333, 444};
    SetAll(window, before);
    Bounds expected = before;
    switch (which) {
      case 0:
        window.SetLeft(value);
        expected.left = value;
        break;
      case 1:
        window.SetTop(value);
        expected.top = value;
        break;
      case 2:
        window.SetWidth(value);
        expected.width = value;
        break;
      default:
        window.SetHeight(value);
        expected.height = value;
        break;
    }
    QCOMPARE(Describe(BoundsOf(window)), Describe(expected));
    QVERIFY(!window.isVisible());
  }

  void designSizeHoldsUntilTheShowStepSetsBounds() {
    MainWindow window;
    QCOMPARE(Describe(BoundsOf(window)),
             Describe(Bounds{0, 0, kDesignClientWidth, kDesignClientHeight}));
  }

  void shownWindowGivesBackTheValuesItWasGiven_data() {
    QTest::addColumn<Bounds>("bounds");
    QTest::newRow("defaults") << Bounds{50, 50, 320, 240};
    QTest::newRow("negative position, within the border") << Bounds{-8, -3, 500, 400};
    QTest::newRow("the whole screen") << Bounds{0, 0, 1280, 800};
  }

  void shownWindowGivesBackTheValuesItWasGiven() {
    QFETCH(Bounds, bounds);
    MainWindow window;
    SetAll(window, bounds);
    window.ShowAtBounds();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(Describe(BoundsOf(window)), Describe(bounds));
    // The getters could merely repeat the stored values, so the real geometry is checked too. With
    // a frame of zero it equals the outer rectangle.
    QCOMPARE(window.geometry(), QRect(bounds.left, bounds.top, bounds.width, bounds.height));
  }

  // The offscreen platform has one screen of 1280 x 800 pixels.
  void unreachableBoundsAreBroughtOntoTheScreen_data() {
    QTest::addColumn<Bounds>("bounds");
    QTest::addColumn<Bounds>("shown");
    // The size is kept and the position moved just far enough: 1280 - 300 = 980 here, and 800 -
    // 200 = 600 for the row off the bottom.
    QTest::newRow("off the right") << Bounds{20000, 100, 300, 200} << Bounds{980, 100, 300, 200};
    QTest::newRow("off the left") << Bounds{-20000, 100, 300, 200} << Bounds{0, 100, 300, 200};
    QTest::newRow("off the top") << Bounds{100, -20000, 300, 200} << Bounds{100, 0, 300, 200};
    QTest::newRow("off the bottom") << Bounds{100, 20000, 300, 200} << Bounds{100, 600, 300, 200};
    QTest::newRow("larger than the screen") << Bounds{0, 0, 3000, 2000} << Bounds{0, 0, 1280, 800};
    QTest::newRow("99999999") << Bounds{99999999, 99999999, 99999999, 99999999}
                              << Bounds{0, 0, 1280, 800};
    // Sizes of zero or less are raised to 200 x 120 while the position stays, since it is already
    // on the screen.
    QTest::newRow("no size") << Bounds{10, 10, 0, 0} << Bounds{10, 10, 200, 120};
    QTest::newRow("negative sizes") << Bounds{10, 10, -5, -90} << Bounds{10, 10, 200, 120};
  }

  void unreachableBoundsAreBroughtOntoTheScreen() {
    QFETCH(Bounds, bounds);
    QFETCH(Bounds, shown);
    // The expected rectangles are worked out for this screen size, so a different platform fails
    // here first with a clear reason.
    QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry(), QRect(0, 0, 1280, 800));
    MainWindow window;
    SetAll(window, bounds);
    window.ShowAtBounds();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.geometry(), QRect(shown.left, shown.top, shown.width, shown.height));
    QCOMPARE(Describe(BoundsOf(window)), Describe(shown));
  }

  void boundsFollowMovesAndResizes() {
    MainWindow window;
    SetAll(window, Bounds{50, 50, 320, 240});
    window.ShowAtBounds();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // This goes round the form's setters, so the getters can only learn of it from the window
    // itself; the comparison after it waits for that.
    window.setGeometry(120, 80, 400, 300);  // as a drag by the user would
    QTRY_COMPARE(Describe(BoundsOf(window)), Describe(Bounds{120, 80, 400, 300}));
    // Moving one edge after the drag must start from the current rectangle. Were the first bounds
    // still in use, the result would go back to a left of 50 and a size of 320 x 240.
    window.SetTop(90);
    QCOMPARE(Describe(BoundsOf(window)), Describe(Bounds{120, 90, 400, 300}));
  }

  void maximisedWindowHoldsTheMaximisedRectangle() {
    MainWindow window;
    SetAll(window, Bounds{50, 50, 320, 240});
    window.ShowAtBounds();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.showMaximized();
    QTRY_VERIFY(window.isMaximized());
    // Waits for the new size as well as for the state, so that the comparison does not read the
    // rectangle from before the resize.
    QTRY_VERIFY(window.Width() > 320);
    QCOMPARE(Describe(BoundsOf(window)), Describe(OuterBounds(window.geometry(), FrameExtents{})));
  }

  void minimisedWindowHoldsItsNormalRectangle_data() {
    QTest::addColumn<bool>("maximised_first");
    QTest::newRow("from normal") << false;
    QTest::newRow("from maximised") << true;
  }

  void minimisedWindowHoldsItsNormalRectangle() {
    QFETCH(bool, maximised_first);
    MainWindow window;
    const Bounds normal{60, 70, 330, 250};
    SetAll(window, normal);
    window.ShowAtBounds();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    if (maximised_first) {
      window.showMaximized();
      QTRY_VERIFY(window.Width() > 330);
    }
    // The minimised flag is added to the present state, so a maximised window stays marked as
    // maximised beneath it. Even then the bounds must be the normal rectangle and not the
    // maximised one.
    window.setWindowState(window.windowState() | Qt::WindowMinimized);
    QTRY_VERIFY(window.isMinimized());
    QCOMPARE(Describe(BoundsOf(window)), Describe(normal));
  }
};

}  // namespace dide::ui

DIDE_GUI_TEST_MAIN(dide::ui::BoundsTest)
#include "BoundsTest.moc"
