// The main window's controls on real Qt widgets: their settings, the keys the
// window takes from the editor and the editor's own keys, the selection while
// the editor lacks the focus, input methods and screen readers, and the text
// control's conversion to and from the editor's UTF-8.

#include <QAccessible>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QPixmap>
#include <QScrollBar>
#include <QSizeGrip>

#include <cmath>
#include <span>

#include "tests/fuzz/Reference.h"
#include "tests/gui/GuiTest.h"
#include "tests/gui/WindowParts.h"
#include "text/Lines.h"
#include "ui/Application.h"
#include "ui/qt/MainWindow.h"

namespace dide::ui {
namespace {

using namespace ::dide::test;  // the window's parts (WindowParts.h)

using test::Q;
using test::U;
using Sci = QsciScintillaBase;

// Shorthand for messages whose two arguments are numbers or unused; a query such as SCI_GETZOOM
// needs neither. Messages that take a text pointer call memo.SendScintilla directly, so that its
// overload for a pointer is chosen.
long Send(const Memo& memo, unsigned int message, unsigned long w = 0, long l = 0) {
  return memo.SendScintilla(message, w, l);
}

// What an input method is told, asked as Qt asks it.
QVariant Ask(const QWidget& widget, Qt::InputMethodQuery query) {
  // The widget is taken as a QWidget because inputMethodQuery is public and virtual there: the
  // call reaches the editor's own override whatever access the editor's classes give it.
  return widget.inputMethodQuery(query);
}

// The size is passed on from the view, so a U+0000 inside the text would show up in a comparison
// instead of cutting it short.
QString Utf8Of(const Memo& memo) {
  const std::string_view text = memo.Utf8Text();
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The window as the show step leaves it: at its bounds, shown and active.
void ShowActive(MainWindow& window, const QRect& outer = QRect(50, 50, 320, 240)) {
  // The bounds must be set before ShowAtBounds, which is what applies them. Activation comes from
  // the window system some time later, and until then no widget of the window has the focus, so
  // the tests that send keys or check the focus wait for it here.
  window.SetLeft(outer.x());
  window.SetTop(outer.y());
  window.SetWidth(outer.width());
  window.SetHeight(outer.height());
  window.ShowAtBounds();
  QVERIFY(QTest::qWaitForWindowActive(&window));
}

// How many pixels of the editor's viewport have exactly `colour`.
int PixelsOf(QAbstractScrollArea& edit, const QColor& colour) {
  // RGB32 has a fixed opaque alpha, as QColor::rgb() has, so the pixel values can be compared
  // whole. Only exact matches count: the blended edges of glyphs over the colour are left out,
  // which is why callers compare with a low threshold or with zero and not with an area.
  const QImage image = edit.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x)
      count += image.pixel(x, y) == colour.rgb() ? 1 : 0;
  }
  return count;
}

// The Active group is named so that the answer stays the same after the editor loses the focus;
// the tests look for the same colour before and after.
QColor SelectionColour(const QWidget& edit) {
  return edit.palette().color(QPalette::Active, QPalette::Highlight);
}

}  // namespace

// Qt Test runs each private slot as a test and takes a slot's rows from the one of the same name
// with _data. Every test builds its own window, so no text, selection or undo history passes
// between them. The clipboard belongs to the whole process, and a test that depends on it sets or
// clears it first.
class ControlsTest : public QObject {
  Q_OBJECT

 private slots:
  void windowHasCaptionAndProgramIcon() {
    MainWindow window;
    // The literal pins the characters themselves, the next line the constant they are kept in; a
    // change of kCaption alone fails here.
    QCOMPARE(window.windowTitle(), QStringLiteral(u"Dide\uFF0D\u30CC\u30DD\u30E9\u30C6"));
    QCOMPARE(window.windowTitle(), Q(kCaption));
    QVERIFY(!window.isVisible());
    const QIcon icon = window.windowIcon();
    const QList<QSize> sizes = icon.availableSizes();
    QVERIFY2(sizes.contains(QSize(16, 16)) && sizes.contains(QSize(32, 32)),
             "the window icon has the program icon's 16 and 32 pixel images");
    // Pixel for pixel the PNGs that the icon theme installs.
    for (const int size : {16, 32}) {
      // A resource that is not there loads as a null image of size 0 by 0, so the size check comes
      // first and fails before any pixels are compared. Both images are then brought to one
      // format, so that only their pixels can differ.
      const QImage png(QStringLiteral(":/dide/dide-%1.png").arg(size));
      QCOMPARE(png.size(), QSize(size, size));
      const QImage shown = icon.pixmap(QSize(size, size)).toImage();
      QCOMPARE(shown.convertToFormat(QImage::Format_ARGB32),
               png.convertToFormat(QImage::Format_ARGB32));
    }
  }

  void editorSettings() {
    MainWindow window;
    Memo& memo1 = Memo1Of(window);
    // Scintilla's constants are enumerators and Send returns a long. The braces give both sides of
    // the comparison one type, and would not compile if the value did not fit.
    QCOMPARE(Send(memo1, Sci::SCI_GETWRAPMODE), long{Sci::SC_WRAP_NONE});
    QCOMPARE(memo1.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(memo1.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(Send(memo1, Sci::SCI_GETREADONLY), 0l);
    QCOMPARE(memo1.frameShadow(), QFrame::Sunken);
    QCOMPARE(memo1.contextMenuPolicy(), Qt::DefaultContextMenu);
    // The stored layout's texts, replaced by the show step before anyone sees them.
    QCOMPARE(Utf8Of(memo1), QStringLiteral("Memo1"));
    QCOMPARE(Utf8Of(MemoTOf(window)), QStringLiteral("MemoT"));
    // What keeps a big text fast: no style bytes, only the notices before a
    // change (QScintilla counts from the start of the text at each notice
    // after one), no margins; and what keeps its bytes: UTF-8 with CR LF
    // breaks.
    for (Memo* memo : {&memo1, &MemoTOf(window)}) {
      // Other document options may be set as well, so the answer is masked to the one bit that
      // matters. The event mask below is compared whole instead: one more kind of notice switched
      // on fails the test.
      QCOMPARE(Send(*memo, Sci::SCI_GETDOCUMENTOPTIONS) & Sci::SC_DOCUMENTOPTION_STYLES_NONE,
               long{Sci::SC_DOCUMENTOPTION_STYLES_NONE});
      QCOMPARE(Send(*memo, Sci::SCI_GETMODEVENTMASK),
               long{Sci::SC_MOD_BEFOREINSERT | Sci::SC_MOD_BEFOREDELETE});
      // Scintilla numbers its default margins 0 to 4; each has to be zero wide for the text to
      // begin at the editor's left edge.
      for (unsigned long margin = 0; margin < 5; ++margin)
        QCOMPARE(Send(*memo, Sci::SCI_GETMARGINWIDTHN, margin), 0l);
      QCOMPARE(Send(*memo, Sci::SCI_GETCODEPAGE), long{Sci::SC_CP_UTF8});
      QCOMPARE(Send(*memo, Sci::SCI_GETEOLMODE), long{Sci::SC_EOL_CRLF});
    }

    // From here on the window must be on screen: the application has no focus widget while no
    // window of it is active, and isVisible() is false for a scroll bar whose window is hidden.
    ShowActive(window);
    QCOMPARE(QApplication::focusWidget(), &memo1);
    // Both scroll bars are there even for an empty text.
    SetTextOf(Memo1Of(window), u"");
    QVERIFY(memo1.verticalScrollBar()->isVisible());
    QVERIFY(memo1.horizontalScrollBar()->isVisible());
  }

  void editorFontIsThirteenPixelJapanese() {
    MainWindow window;
    for (Memo* memo : {&Memo1Of(window), &MemoTOf(window)}) {
      // QFontInfo describes the font that was actually found, memo->font() only what was asked
      // for. The size, slant and weight are checked on the first and the order of families on the
      // second, so the test also passes where the first family is not installed.
      const QFontInfo info(memo->font());
      QCOMPARE(info.pixelSize(), 13);
      QVERIFY2(memo->font().families().startsWith(QStringLiteral(u"メイリオ")),
               "Meiryo is asked for first");
      QVERIFY2(!info.italic() && !info.bold(), "regular");
      const QFontMetrics metrics(memo->font());
      for (const char32_t c : {U'ヌ', U'ポ', U'漢', U'あ'}) {
        QVERIFY2(metrics.inFontUcs4(c), qPrintable(QStringLiteral("a glyph for U+%1 in %2")
                                                       .arg(static_cast<unsigned>(c), 0, 16)
                                                       .arg(info.family())));
      }
      // What the control draws with: the same family, at 13 pixels given
      // as points for the screen's density, and as wide as Qt's font.
      char family[256] = {};
      // Scintilla writes the family name into the buffer that the second argument points to. What
      // it gives is the name of the font in use, so it is compared with QFontInfo's family and not
      // with the requested one.
      Send(*memo, Sci::SCI_STYLEGETFONT, Sci::STYLE_DEFAULT, reinterpret_cast<long>(family));
      QCOMPARE(QString::fromUtf8(family), info.family());
      // Scintilla keeps fractional sizes in hundredths of a point. At 96 dots per inch, 13 pixels
      // are 13 * 72 / 96 = 9.75 points, so 975 is expected; other densities give other numbers for
      // the same 13 pixels.
      QCOMPARE(Send(*memo, Sci::SCI_STYLEGETSIZEFRACTIONAL, Sci::STYLE_DEFAULT),
               std::lround(13 * 72.0 / memo->logicalDpiY() * 100));
      const QByteArray sample = QStringLiteral(u"ヌポラテ漢字あWide").toUtf8();
      // SCI_TEXTWIDTH measures the text as the control would draw it in the given style, up to the
      // terminating NUL that constData() ends with. The sample mixes kana, kanji and Latin
      // letters, so a wrong font for any of these changes the width.
      const long drawn = memo->SendScintilla(
          Sci::SCI_TEXTWIDTH, static_cast<uintptr_t>(Sci::STYLE_DEFAULT), sample.constData());
      const int expected = metrics.horizontalAdvance(QString::fromUtf8(sample));
      // Two pixels are allowed because the size reaches Scintilla rounded to a hundredth of a
      // point and the two sides may round the widths of glyphs differently.
      QVERIFY2(std::abs(drawn - expected) <= 2,
               qPrintable(QStringLiteral("%1 pixels against %2").arg(drawn).arg(expected)));
    }
  }

  void lineBufferIsHiddenAndNeverFocused() {
    MainWindow window;
    ShowActive(window);
    Memo& memot = MemoTOf(window);
    // isVisible() would be false for any child of a hidden window, so it says something only after
    // ShowActive. isVisibleTo() adds that the control itself is hidden, and not some parent of it.
    QVERIFY(!memot.isVisible());
    QVERIFY(!memot.isVisibleTo(&window));
    QCOMPARE(memot.focusPolicy(), Qt::NoFocus);
    QCOMPARE(Send(memot, Sci::SCI_GETWRAPMODE), long{Sci::SC_WRAP_NONE});
    // Its text still works while it is hidden.
    QVERIFY(SetTextOf(MemoTOf(window), u"50\r\n7\r\n"));
    QCOMPARE(TextOf(MemoTOf(window)), u"50\r\n7\r\n");
  }

  void statusBarHasOneLeftAlignedTextAndSizeGrip() {
    MainWindow window;
    SimpleStatusBar& bar = StatusBar1Of(window);
    QCOMPARE(StatusTextOf(window), QString());
    window.StatusBar1().SetSimpleText(u"[BigEndianUnicode]");
    QCOMPARE(StatusTextOf(window), QStringLiteral("[BigEndianUnicode]"));
    QVERIFY(StatusLabelOf(window).alignment() & Qt::AlignLeft);

    ShowActive(window);
    QVERIFY(StatusLabelOf(window).isVisible());
    QVERIFY(StatusLabelOf(window).geometry().left() <= 4);
    const QSizeGrip* grip = bar.findChild<QSizeGrip*>();
    QVERIFY(grip);
    QVERIFY(grip->isVisible());
    // The bottom right corner is the grip's last pixel, turned into the bar's coordinates. In a
    // bar 320 pixels wide it has to be at x = 319, so no gap is left at the right edge.
    QCOMPARE(grip->mapTo(&bar, grip->rect().bottomRight()).x(), bar.width() - 1);
  }

  void editorFillsTheClientAreaAboveTheStatusBar_data() {
    QTest::addColumn<QSize>("client");
    QTest::newRow("default size") << QSize(318, 215);
    QTest::newRow("small") << QSize(120, 60);
    QTest::newRow("large") << QSize(1200, 900);
    QTest::newRow("wide and low") << QSize(900, 40);
  }

  void editorFillsTheClientAreaAboveTheStatusBar() {
    QFETCH(QSize, client);
    MainWindow window;
    ShowActive(window);
    // resize() sets the client area without the frame, which is the size the rows give. The layout
    // may follow only when events are processed, so the bar's geometry is polled; once it is
    // right, the editor's is checked at once.
    window.resize(client);
    const int bar_height = SimpleStatusBar::kHeight;
    QTRY_COMPARE(StatusBar1Of(window).geometry(),
                 QRect(0, client.height() - bar_height, client.width(), bar_height));
    QCOMPARE(Memo1Of(window).geometry(), QRect(0, 0, client.width(), client.height() - bar_height));
  }

  void tabKeysInsertNothingAndKeepTheFocus_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Tab") << int(Qt::Key_Tab) << int(Qt::NoModifier);
    // Qt itself turns Shift+Tab into Key_Backtab, while the next row sends Key_Tab with Shift
    // held. Both forms have to be handled, or one of them would still move the focus.
    QTest::newRow("Shift+Tab") << int(Qt::Key_Backtab) << int(Qt::ShiftModifier);
    QTest::newRow("Tab with Shift") << int(Qt::Key_Tab) << int(Qt::ShiftModifier);
  }

  void tabKeysInsertNothingAndKeepTheFocus() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    MainWindow window;
    ShowActive(window);
    Memo& memo1 = Memo1Of(window);
    QVERIFY(SetTextOf(Memo1Of(window), u"ab"));
    Select(memo1, 1, 1);
    // The key goes to the window and not to the editor, so it passes whatever the window does with
    // keys before the widget with the focus gets it. The x after it shows two things: had the
    // focus moved, x would be missing, and had a tab been typed, it would stand before the x in
    // "axb".
    QTest::keyClick(window.windowHandle(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QTest::keyClick(window.windowHandle(), Qt::Key_X);
    QCOMPARE(TextOf(Memo1Of(window)), u"axb");
    QCOMPARE(QApplication::focusWidget(), &memo1);
  }

  void selectionIsNotDrawnWithoutTheFocus() {
    MainWindow window;
    ShowActive(window);
    Memo& memo1 = Memo1Of(window);
    QVERIFY(SetTextOf(Memo1Of(window), u"selected text\r\nand more"));
    Send(memo1, Sci::SCI_SELECTALL);
    QVERIFY(PixelsOf(memo1, SelectionColour(memo1)) > 50);

    // Only the drawing may change. The zero count shows that nothing is drawn in the selection
    // colour, and the anchor still being apart from the caret shows that the selection itself was
    // not dropped.
    memo1.clearFocus();
    QVERIFY(!memo1.hasFocus());
    QCOMPARE(PixelsOf(memo1, SelectionColour(memo1)), 0);
    QVERIFY(AnchorOf(memo1) != CaretOf(memo1));

    memo1.setFocus(Qt::OtherFocusReason);
    QVERIFY(PixelsOf(memo1, SelectionColour(memo1)) > 50);
  }

  void contextMenuOpensAndKeepsTheSelectionDrawn() {
    MainWindow window;
    ShowActive(window);
    Memo& memo1 = Memo1Of(window);
    QVERIFY(SetTextOf(Memo1Of(window), u"selected text"));
    Send(memo1, Sci::SCI_SELECTALL);
    // With an empty clipboard Paste has to be disabled, and with a text just set there is nothing
    // to undo or redo; the list of entries below relies on both.
    QGuiApplication::clipboard()->clear();

    const QPoint at(10, 10);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, memo1.viewport()->mapToGlobal(at));
    // sendEvent returns only when the handler is done, so the checks below depend on the menu
    // being opened without a loop of its own; with QMenu::exec() this call would wait until
    // someone closed the menu.
    QApplication::sendEvent(memo1.viewport(), &event);
    QTRY_VERIFY(QApplication::activePopupWidget() != nullptr);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QVERIFY(menu);
    // Qt's plain-text editor's entries, enabled as they apply here.
    QStringList entries;
    for (const QAction* action : menu->actions()) {
      // An entry's text can hold its shortcut after a tab and an & before its mnemonic. Both are
      // cut away, so "Cu&t\tCtrl+X" is listed as "Cut", and " (off)" is added when the entry is
      // disabled.
      if (!action->isSeparator())
        entries << action->text().section(u'\t', 0, 0).remove(u'&') +
                       (action->isEnabled() ? QString() : QStringLiteral(" (off)"));
    }
    QCOMPARE(entries.join(u','),
             QStringLiteral("Undo (off),Redo (off),Cut,Copy,Paste (off),Delete,Select All"));
    QVERIFY(PixelsOf(memo1, SelectionColour(memo1)) > 50);
    menu->close();
    QTRY_VERIFY(QApplication::activePopupWidget() == nullptr);
    QTRY_VERIFY(memo1.hasFocus());
  }

  void typingCanBeUndoneButNotTheReplacedText() {
    MainWindow window;
    ShowActive(window);
    QVERIFY(SetTextOf(Memo1Of(window), u"loaded"));
    QVERIFY(!CanUndo(Memo1Of(window)));
    QTest::keyClick(window.windowHandle(), 'x');
    QTest::keyClick(window.windowHandle(), 'y');
    QCOMPARE(TextOf(Memo1Of(window)), u"xyloaded");
    // Scintilla joins characters typed one after another into a single undo step, so one Ctrl+Z
    // takes back both x and y. The text that SetTextOf replaced is no step at all, and the undo
    // stops at "loaded".
    QTest::keyClick(window.windowHandle(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(TextOf(Memo1Of(window)), u"loaded");
  }

  void textComesBackAsItWasGiven_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("one line") << QStringLiteral("a");
    QTest::newRow("two lines") << QStringLiteral("a\r\nb");
    QTest::newRow("only a break") << QStringLiteral("\r\n");
    QTest::newRow("trailing empty lines") << QStringLiteral("x\r\n\r\n");
    QTest::newRow("Japanese") << QStringLiteral(u"日本語\r\nヌポラテ");
    // This row and the ones after it down to FDD1 are about characters that an editor easily
    // changes: QTextDocument's plain text, for one, gives a no-break space as a space and both
    // separators, FDD0 and FDD1 as newlines. Here each has to come back as itself.
    QTest::newRow("no-break space") << QStringLiteral(u"a\u00A0b");
    QTest::newRow("line separator") << QStringLiteral(u"a\u2028b");
    QTest::newRow("paragraph separator") << QStringLiteral(u"a\u2029b");
    QTest::newRow("next line") << QStringLiteral(u"a\u0085b");
    QTest::newRow("non-characters FDD0, FDD1") << QStringLiteral(u"a\uFDD0b\uFDD1c");
    QTest::newRow("byte-order mark") << QStringLiteral(u"\uFEFFa");
    QTest::newRow("surrogate pair") << QStringLiteral(u"\U0001F600");
    // A lone surrogate has no valid UTF-8 form, though the editor's text is UTF-8, so this row
    // checks that the conversions in both directions still agree on it.
    QTest::newRow("lone surrogate") << QString(QChar(0xD800)) + QStringLiteral("x");
    QTest::newRow("tab") << QStringLiteral("a\tb");
    QTest::newRow("long line") << QString(5000, u'w');
  }

  void textComesBackAsItWasGiven() {
    QFETCH(QString, text);
    MainWindow window;
    QVERIFY(SetTextOf(Memo1Of(window), U(text)));
    // The check below then counts lines: "x\r\n\r\n" has two breaks and so three lines, the last
    // two empty, while the rows with U+2028, U+2029 or U+0085 stay one line.
    QCOMPARE(Q(TextOf(Memo1Of(window))), text);
    // Each CR LF is a line of the editor, and only CR LF is.
    QCOMPARE(LinesOf(Memo1Of(window)), text.count(QStringLiteral("\r\n")) + 1);
  }

  // A save reads the document's raw text in chunks; the file must hold what
  // the control's text is, encoded at once.
  void saveWritesTheTextTheControlHolds_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("typed_nul");
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("only breaks") << QStringLiteral("\r\n\r\n") << false;
    QTest::newRow("Japanese") << QStringLiteral(u"日本語\r\nヌポラテ\r\n") << false;
    QTest::newRow("no-break space, line separator, mark")
        << QStringLiteral(u"a\u00A0b\u2028c\r\n\uFEFFd") << false;
    QTest::newRow("pairs and a lone half")
        << QStringLiteral(u"\U0001F600\r\n") + QChar(0xD800) << false;
    QTest::newRow("a typed NUL ends the text") << QStringLiteral("ab\r\ncd") << true;
    // Lines of every length across many chunks, pairs and breaks at chunk
    // ends among them.
    QString many;
    // The loop ends once the text has at least 5 * 65536 = 327680 UTF-16 units, and more bytes
    // than that in UTF-8, as some characters take three or four.
    for (int i = 0; many.size() < 5 * (64 << 10); ++i) {
      many += QString(i % 97, QChar(i % 3 ? u'a' + i % 26 : 0x65E5));
      many += i % 5 ? QStringLiteral("\r\n") : QStringLiteral(u"\U0001F600\r\n");
    }
    QTest::newRow("many chunks") << many << false;
  }

  void saveWritesTheTextTheControlHolds() {
    QFETCH(QString, text);
    QFETCH(bool, typed_nul);
    MainWindow window;
    QVERIFY(SetTextOf(Memo1Of(window), U(text)));
    if (typed_nul) {
      // The bytes are appended with their count, which carries them past the U+0000; as a
      // NUL-terminated text only the x would arrive. The separator and y behind it must not reach
      // the file.
      const QByteArray typed =
          (QStringLiteral("x") + QChar(u'\0') + QStringLiteral("\u2029y")).toUtf8();
      Memo1Of(window).SendScintilla(Sci::SCI_APPENDTEXT, static_cast<uintptr_t>(typed.size()),
                                    typed.constData());
    }
    // Taken after the append, so the expected file is made from what the control reports and not
    // from the row's text. Text and file must agree on where a typed U+0000 ends them.
    const std::u16string shown = TextOf(Memo1Of(window));
    test::TempDir dir;
    for (const TextEncoding* encoding : {&TextEncoding::UTF8(), &TextEncoding::ANSI()}) {
      QVERIFY(Lines(window.Memo1())
                  .SaveToFileKeepingEveryCharacter(test::ToPath(dir / "f"), *encoding)
                  .IsOk());
      // The same fallback that the save has to make: an encoding that would lose a character of
      // the text is replaced by UTF-8. For the Japanese row the ANSI pass therefore expects either
      // encoding, depending on the code page; the second pass writes over the file of the first.
      const TextEncoding& used =
          reference::KeepsEveryCharacter(*encoding, shown) ? *encoding : TextEncoding::UTF8();
      const test::Bytes expected = reference::FileBytes(used, shown);
      QCOMPARE(test::HexOf(test::ReadBytes(dir / "f")), test::HexOf(expected));
    }
  }

  // However a U+0000 is typed, the text ends before it.
  void typedNulEndsTheText_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("input method") << QStringLiteral("input method");
    QTest::newRow("Ctrl+@ key") << QStringLiteral("key");
    QTest::newRow("paste") << QStringLiteral("paste");
  }

  void typedNulEndsTheText() {
    QFETCH(QString, how);
    MainWindow window;
    ShowActive(window);
    Memo& memo1 = Memo1Of(window);
    QVERIFY(SetTextOf(Memo1Of(window), u""));
    const QString typed = QStringLiteral("x") + QChar(u'\0') + QStringLiteral("y");
    if (how == QStringLiteral("input method")) {
      QInputMethodEvent commit;
      commit.setCommitString(typed);
      QApplication::sendEvent(&memo1, &commit);
    } else if (how == QStringLiteral("key")) {
      QTest::keyClick(&memo1, 'x');
      // The event is built by hand because its text has to be a string of length one that holds
      // U+0000, which is not the same as an empty text.
      QKeyEvent nul(QEvent::KeyPress, Qt::Key_At, Qt::ControlModifier, QString(QChar(u'\0')));
      QApplication::sendEvent(&memo1, &nul);
    } else {
      QGuiApplication::clipboard()->setText(typed);
      Send(memo1, Sci::SCI_PASTE);
    }
    QCOMPARE(TextOf(Memo1Of(window)), u"x");
    // Two string_views are compared by length and content, so a NUL or a y still held behind the x
    // would fail here even if TextOf had cut it off.
    QCOMPARE(memo1.Utf8Text(), std::string_view("x"));
  }

  // A pasted or dropped text: what precedes its first U+0000, its breaks
  // made CR LF.
  void pastedTextIsCutAtNulWithCrLfBreaks_data() {
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("held");
    QTest::newRow("NUL") << QStringLiteral("ab") + QChar(u'\0') + QStringLiteral("cd")
                         << QStringLiteral("ab");
    // LF, CR and CR LF count as one break each, but LF CR is two: "d\n\re" becomes d, an empty
    // line and e. Treating LF CR as a pair would lose that empty line.
    QTest::newRow("LF, CR, CR LF, LF CR")
        << QStringLiteral("a\nb\rc\r\nd\n\re") << QStringLiteral("a\r\nb\r\nc\r\nd\r\n\r\ne");
    // The cut comes at the U+0000, so the break before it is kept and made CR LF, and the one
    // behind it is gone.
    QTest::newRow("break before NUL")
        << QStringLiteral("a\n") + QChar(u'\0') + QStringLiteral("\n") << QStringLiteral("a\r\n");
    QTest::newRow("Japanese, line separator kept")
        << QStringLiteral(u"日本\u2028語") << QStringLiteral(u"日本\u2028語");
  }

  void pastedTextIsCutAtNulWithCrLfBreaks() {
    QFETCH(QString, pasted);
    QFETCH(QString, held);
    MainWindow window;
    ShowActive(window);
    Memo& memo1 = Memo1Of(window);
    QVERIFY(SetTextOf(Memo1Of(window), u"[]"));
    // The caret is put between the brackets, so the comparison also shows that the paste went in
    // at the caret and left the text on both sides alone.
    Select(memo1, 1, 1);
    QGuiApplication::clipboard()->setText(pasted);
    QTest::keyClick(window.windowHandle(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(Q(TextOf(Memo1Of(window))), u'[' + held + u']');

    // Dropped, from another program.
    QVERIFY(SetTextOf(Memo1Of(window), u""));
    // The drag events hold only a pointer to this object, so it has to outlive them. They are sent
    // in the order in which Qt delivers a real drag: enter, move, then drop, each to the viewport,
    // the widget under the mouse.
    QMimeData dropped;
    dropped.setText(pasted);
    const QPoint at(5, 5);
    QDragEnterEvent enter(at, Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(memo1.viewport(), &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(memo1.viewport(), &move);
    QDropEvent drop(at, Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(memo1.viewport(), &drop);
    QCOMPARE(Q(TextOf(Memo1Of(window))), held);
  }

  void editsAreToldInOrderAndLoadsAreNot() {
    MainWindow window;
    ShowActive(window);
    Memo& memo1 = Memo1Of(window);
    QStringList told;
    // Each entry is written as position, removed text and inserted text, the position in bytes of
    // the UTF-8 text. Setting a text and running a load must both leave this list empty.
    memo1.ListenToEdits([&](const Memo::Edit& edit) {
      const auto q = [](std::string_view bytes) {
        return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
      };
      told
          << QStringLiteral("%1 -%2 +%3").arg(edit.position).arg(q(edit.removed), q(edit.inserted));
    });
    QVERIFY(SetTextOf(Memo1Of(window), u"日本\r\nab"));
    // The load runs for as long as this object lives: the event mask is 0 until reset() and is set
    // again after it. The edits below still find "日本\r\nab", so a load dropped in this way leaves
    // the former text in place.
    std::unique_ptr<Memo::TextLoad> load = memo1.BeginTextLoad();
    QVERIFY(load->Append("x"));
    QCOMPARE(Send(memo1, Sci::SCI_GETMODEVENTMASK), 0l);  // nothing told while a load runs
    load.reset();
    QVERIFY(Send(memo1, Sci::SCI_GETMODEVENTMASK) != 0);
    QCOMPARE(told, QStringList());

    // Each kanji has three bytes, so 6 is the end of 日本. The x is typed and taken back there, the
    // next Backspace removes 本 from byte 3, and Delete then removes 日 from byte 0. Typing y over
    // the selected break is told as two edits, the removal first, which leaves "yab" for the paste
    // at byte 1.
    Select(memo1, 6, 6);  // after 日本
    QTest::keyClick(&memo1, Qt::Key_X);
    QTest::keyClick(&memo1, Qt::Key_Backspace);
    QTest::keyClick(&memo1, Qt::Key_Backspace);
    Select(memo1, 0, 0);
    QTest::keyClick(&memo1, Qt::Key_Delete);
    Select(memo1, 0, 2);  // the break
    QTest::keyClick(&memo1, Qt::Key_Y);
    QGuiApplication::clipboard()->setText(QStringLiteral("p\nq"));
    QTest::keyClick(&memo1, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(&memo1, Qt::Key_Z, Qt::ControlModifier);
    // A program's edit, outside any key, is told when the event loop is back;
    // so are bytes Scintilla's undo history does not keep.
    Send(memo1, Sci::SCI_SETUNDOCOLLECTION, 0);
    Send(memo1, Sci::SCI_DELETERANGE, 0, 3);
    // Eight of the nine edits have been told by now, all of them made by keys. The ninth, which
    // deletes "yab", arrives only with the events processed below.
    QCOMPARE(told.size(), 8);
    QCoreApplication::processEvents();
    QCOMPARE(told, (QStringList{
                       QStringLiteral(u"6 - +x"),
                       QStringLiteral(u"6 -x +"),
                       QStringLiteral(u"3 -本 +"),
                       QStringLiteral(u"0 -日 +"),
                       QStringLiteral(u"0 -\r\n +"),
                       QStringLiteral(u"0 - +y"),
                       QStringLiteral(u"1 - +p\r\nq"),
                       QStringLiteral(u"1 -p\r\nq +"),
                       QStringLiteral(u"0 -yab +"),
                   }));
  }

  void newTextShowsTheFirstLineWithTheCaretAtTheStart() {
    MainWindow window;
    ShowActive(window);
    Memo& memo1 = Memo1Of(window);
    std::u16string text;
    // 300 lines of 400 characters are larger than the window both ways, so both scroll bars have
    // somewhere to go. Caret, bars and the modified flag are all moved away from their starting
    // values before the second text is set; otherwise the checks after it would pass without any
    // reset.
    for (int i = 0; i < 300; ++i)
      text += std::u16string(400, u'a' + i % 26) + u"\r\n";
    QVERIFY(SetTextOf(Memo1Of(window), text));
    Send(memo1, Sci::SCI_DOCUMENTEND);
    memo1.verticalScrollBar()->setValue(memo1.verticalScrollBar()->maximum());
    memo1.horizontalScrollBar()->setValue(memo1.horizontalScrollBar()->maximum());
    QVERIFY(memo1.verticalScrollBar()->value() > 0);
    QVERIFY(memo1.horizontalScrollBar()->value() > 0);
    QTest::keyClick(window.windowHandle(), 'x');
    QVERIFY(IsModified(memo1));

    QVERIFY(SetTextOf(Memo1Of(window), text + u"more"));
    QCOMPARE(CaretOf(memo1), std::size_t{0});
    QCOMPARE(AnchorOf(memo1), std::size_t{0});
    QCOMPARE(Send(memo1, Sci::SCI_GETFIRSTVISIBLELINE), 0l);
    QCOMPARE(memo1.verticalScrollBar()->value(), 0);
    QCOMPARE(memo1.horizontalScrollBar()->value(), 0);
    QVERIFY(!IsModified(memo1));
    QVERIFY(!CanUndo(memo1));
  }

  // A wide line stays one line, and the horizontal range covers it from the
  // start, though it is far below the lines on screen.
  void wideLineStaysOneLineAndIsInTheRangeAtOnce() {
    MainWindow window;
    ShowActive(window);
    Memo& memo1 = Memo1Of(window);
    std::u16string text;
    for (int i = 0; i < 500; ++i)
      text += u"short\r\n";
    const std::u16string wide = std::u16string(300, u'W') + std::u16string(200, u'\u6F22');
    QVERIFY(SetTextOf(Memo1Of(window), text + wide + u"\r\nend"));
    QTRY_VERIFY(memo1.horizontalScrollBar()->maximum() > 0);
    QCOMPARE(Send(memo1, Sci::SCI_WRAPCOUNT, 500), 1l);
    const QByteArray wide_utf8 = Q(wide).toUtf8();
    const long width = memo1.SendScintilla(
        Sci::SCI_TEXTWIDTH, static_cast<uintptr_t>(Sci::STYLE_DEFAULT), wide_utf8.constData());
    QVERIFY2(Send(memo1, Sci::SCI_GETSCROLLWIDTH) >= width,
             qPrintable(QStringLiteral("range %1 for a line of %2 pixels")
                            .arg(Send(memo1, Sci::SCI_GETSCROLLWIDTH))
                            .arg(width)));
    // The bar's maximum is the largest offset of the left edge, so adding the viewport's width
    // gives the rightmost pixel that can be reached. It has to cover the end of the wide line.
    QVERIFY(memo1.horizontalScrollBar()->maximum() + memo1.viewport()->width() >= width);
  }

  // Each edit the user makes is told as it happens, in bytes of the text;
  // a load is none.
  void editsAreToldAsTheyHappen() {
    // Here the removed part is only a number of bytes, unlike the texts that ListenToEdits gives.
    // The listener is declared before the window, so it is destroyed after it and the window never
    // holds a pointer to a dead one.
    struct Listener final : TextEditListener {
      void TextEdited(std::size_t position, std::size_t removed,
                      std::span<const std::byte> inserted) override {
        const auto* p = reinterpret_cast<const char*>(inserted.data());
        told += QStringLiteral("%1-%2+%3;")
                    .arg(position)
                    .arg(removed)
                    .arg(QString::fromUtf8(p, static_cast<qsizetype>(inserted.size())));
      }
      // No call of this is expected in the test. Recording it makes a stray one visible, as the
      // list is compared as a whole.
      void TextChanged() override { told += QStringLiteral("changed;"); }
      QString told;
    } listener;
    MainWindow window;
    ShowActive(window);
    window.Memo1().SetEditListener(&listener);
    test::TempDir dir;
    // The file starts with the UTF-8 mark, which is not part of the text: the x typed after the a
    // is told at byte 1, not 4. The listener is set before the load, so the load's silence is
    // checked too.
    test::WriteBytes(dir / "f", {0xEF, 0xBB, 0xBF, 'a', 'b'});
    QVERIFY(Lines(window.Memo1()).LoadFromFile(test::ToPath(dir / "f")).IsOk());
    Select(Memo1Of(window), 1, 1);
    QTest::keyClick(window.windowHandle(), Qt::Key_X);
    // QTest's keyClick types what a key stands for, which does not include a kanji, so the event
    // is given the text itself. It is then told as an insertion at byte 2, Backspace as three
    // bytes removed there, and the undo as the same insertion again.
    QKeyEvent japanese(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("日"));
    QApplication::sendEvent(&Memo1Of(window), &japanese);
    QTest::keyClick(window.windowHandle(), Qt::Key_Backspace);
    QTest::keyClick(window.windowHandle(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(listener.told, QStringLiteral("1-0+x;2-0+日;2-3+;2-0+日;"));
    window.Memo1().SetEditListener(nullptr);
    QTest::keyClick(window.windowHandle(), Qt::Key_Y);
    QCOMPARE(listener.told, QStringLiteral("1-0+x;2-0+日;2-3+;2-0+日;"));
    QCOMPARE(TextOf(Memo1Of(window)), u"ax日yb");
  }

  // The editor's keys: a plain text control's, nothing of a code editor's.
  // Texts show the caret as | and the anchor of a selection as ^.
  void keysOfAPlainTextControl_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("after");
    const int none = Qt::NoModifier;
    const int shift = Qt::ShiftModifier;
    const int ctrl = Qt::ControlModifier;
    const int ctrl_shift = Qt::ControlModifier | Qt::ShiftModifier;
    const int alt = Qt::AltModifier;
    const int alt_shift = Qt::AltModifier | Qt::ShiftModifier;
    // The five arguments are the state before, the key with its modifiers, and the state after.
    // The row's name matters too: keysOfAPlainTextControl presses a second key when the name
    // contains " then ".
    auto row = [](const char* name, const char* before, int key, int modifiers, const char* after) {
      QTest::newRow(name) << QString::fromUtf8(before) << key << modifiers
                          << QString::fromUtf8(after);
    };
    // Moves and selections by character, word, line, page and document.
    row("Left", "ab|c", Qt::Key_Left, none, "a|bc");
    row("Right", "a|bc", Qt::Key_Right, none, "ab|c");
    row("Shift+Left", "ab|c", Qt::Key_Left, shift, "a|b^c");
    row("Shift+Right", "a|bc", Qt::Key_Right, shift, "a^b|c");
    row("Ctrl+Left", "one two|", Qt::Key_Left, ctrl, "one |two");
    row("Ctrl+Right", "|one two", Qt::Key_Right, ctrl, "one |two");
    row("Ctrl+Shift+Left", "one two|", Qt::Key_Left, ctrl_shift, "one |two^");
    row("Ctrl+Shift+Right", "|one two", Qt::Key_Right, ctrl_shift, "^one |two");
    row("Up", "ab\r\ncd|", Qt::Key_Up, none, "ab|\r\ncd");
    row("Down", "a|b\r\ncd", Qt::Key_Down, none, "ab\r\nc|d");
    row("Shift+Up", "ab\r\ncd|", Qt::Key_Up, shift, "ab|\r\ncd^");
    row("Shift+Down", "a|b\r\ncd", Qt::Key_Down, shift, "a^b\r\nc|d");
    // Home goes to column 0 and not to the first character that is no space, as many code editors
    // do; hence the two leading spaces in this row.
    row("Home, to the line's very start", "x\r\n  ab|c", Qt::Key_Home, none, "x\r\n|  abc");
    row("End", "x\r\na|bc\r\ny", Qt::Key_End, none, "x\r\nabc|\r\ny");
    row("Shift+Home", "x\r\nab|c", Qt::Key_Home, shift, "x\r\n|ab^c");
    row("Shift+End", "a|bc\r\ny", Qt::Key_End, shift, "a^bc|\r\ny");
    // On the last page, PageDown goes to the end.
    row("PageDown", "|a\r\nb", Qt::Key_PageDown, none, "a\r\nb|");
    row("PageUp", "a\r\n|b", Qt::Key_PageUp, none, "|a\r\nb");
    row("Shift+PageDown", "|a\r\nb", Qt::Key_PageDown, shift, "^a\r\nb|");
    row("Shift+PageUp", "a\r\n|b", Qt::Key_PageUp, shift, "|a\r\n^b");
    row("Ctrl+Home", "a\r\nb|c", Qt::Key_Home, ctrl, "|a\r\nbc");
    row("Ctrl+End", "a|\r\nbc", Qt::Key_End, ctrl, "a\r\nbc|");
    row("Ctrl+Shift+Home", "a\r\nb|c", Qt::Key_Home, ctrl_shift, "|a\r\nb^c");
    row("Ctrl+Shift+End", "a|\r\nbc", Qt::Key_End, ctrl_shift, "a^\r\nbc|");
    row("Ctrl+A, the view at the start", "a|b\r\nc", Qt::Key_A, ctrl, "|ab\r\nc^");
    // Deleting.
    row("Backspace", "ab|c", Qt::Key_Backspace, none, "a|c");
    row("Backspace over CR LF", "a\r\n|b", Qt::Key_Backspace, none, "a|b");
    row("Shift+Backspace", "ab|c", Qt::Key_Backspace, shift, "a|c");
    row("Delete", "a|bc", Qt::Key_Delete, none, "a|c");
    row("Delete a selection", "a^bc|d", Qt::Key_Delete, none, "a|d");
    row("Ctrl+Backspace", "one two|", Qt::Key_Backspace, ctrl, "one |");
    row("Ctrl+Delete", "|one two", Qt::Key_Delete, ctrl, "|two");
    // Every Return is CR LF.
    row("Return", "a|b", Qt::Key_Return, none, "a\r\n|b");
    row("Shift+Return", "a|b", Qt::Key_Return, shift, "a\r\n|b");
    row("keypad Enter", "a|b", Qt::Key_Enter, int(Qt::KeypadModifier), "a\r\n|b");
    row("Ctrl+Tab types a tab", "a|b", Qt::Key_Tab, ctrl, "a\t|b");
    // A code editor would indent the selected lines; here the tab replaces them like any typed
    // character.
    row("Ctrl+Tab over lines types one tab", "^a\r\nb|", Qt::Key_Tab, ctrl, "\t|");
    // The clipboard through keys: cut then paste back, copy then paste.
    row("Ctrl+X then Ctrl+V", "a^bc|d", Qt::Key_X, ctrl, "abc|d");
    row("Shift+Delete then Shift+Insert", "a^bc|d", Qt::Key_Delete, shift, "abc|d");
    row("Ctrl+C then Ctrl+V", "a^b|c", Qt::Key_C, ctrl, "abb|c");
    row("Ctrl+Insert then Shift+Insert", "a^b|c", Qt::Key_Insert, ctrl, "abb|c");
    // Undo and redo of a typed x.
    row("Ctrl+Z", "a|b", Qt::Key_Z, ctrl, "a|b");
    row("Ctrl+Y", "a|b", Qt::Key_Y, ctrl, "ax|b");
    row("Ctrl+Shift+Z", "a|b", Qt::Key_Z, ctrl_shift, "ax|b");
    // A code editor's keys do nothing, and Ctrl with a letter types none.
    row("Ctrl+D, no line duplicate", "a|b", Qt::Key_D, ctrl, "a|b");
    row("Ctrl+L, no line cut", "a|b", Qt::Key_L, ctrl, "a|b");
    row("Ctrl+Shift+L, no line delete", "a|b", Qt::Key_L, ctrl_shift, "a|b");
    row("Ctrl+T, no line transpose", "a\r\nb|", Qt::Key_T, ctrl, "a\r\nb|");
    row("Ctrl+U, no lower case", "^AB|", Qt::Key_U, ctrl, "^AB|");
    row("Ctrl+Shift+U, no upper case", "^ab|", Qt::Key_U, ctrl_shift, "^ab|");
    // Neither a rectangular selection nor an ordinary one may start: the caret and the anchor both
    // stay where they were.
    row("Alt+Shift+Down, no rectangle", "a|b\r\ncd", Qt::Key_Down, alt_shift, "a|b\r\ncd");
    row("Ctrl+], no paragraph move", "|a\r\n\r\nb", Qt::Key_BracketRight, ctrl, "|a\r\n\r\nb");
    row("Ctrl+/, no word-part move", "|aB", Qt::Key_Slash, ctrl, "|aB");
    row("Ctrl+Plus, no zoom", "a|", Qt::Key_Plus, ctrl, "a|");
    row("Alt+Backspace, no undo", "a|b", Qt::Key_Backspace, alt, "a|b");
    row("Ctrl+B types nothing", "a|b", Qt::Key_B, ctrl, "a|b");
    row("Ctrl+Shift+B types nothing", "a|b", Qt::Key_B, ctrl_shift, "a|b");
    row("Alt+A types nothing", "a|b", Qt::Key_A, alt, "a|b");
    row("Escape types nothing", "a|b", Qt::Key_Escape, none, "a|b");
    row("Insert toggles nothing", "a|b", Qt::Key_Insert, none, "a|b");
  }

  void keysOfAPlainTextControl() {
    QFETCH(QString, before);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, after);
    MainWindow window;
    ShowActive(window);
    Memo& memo1 = Memo1Of(window);
    // Turns a marked text into the plain text and two byte offsets. The ^ is removed first, so if
    // it stood behind the | its index is still one too high. For "a|b^c" the caret is at 1 and the
    // ^ at 3, less one for the | gives 2, the end of "ab". Without a ^ the anchor is the caret,
    // which means no selection. The offsets are taken after conversion to UTF-8, as Select counts
    // bytes.
    const auto place = [](QString text, long& anchor, long& caret) {
      const qsizetype at_anchor = text.indexOf(u'^');
      text.remove(u'^');
      const qsizetype at_caret = text.indexOf(u'|');
      text.remove(u'|');
      caret = text.left(at_caret).toUtf8().size();
      anchor = at_anchor < 0
                   ? caret
                   : text.left(at_anchor < at_caret ? at_anchor : at_anchor - 1).toUtf8().size();
      return text;
    };
    long anchor = 0;
    long caret = 0;
    const QString text = place(before, anchor, caret);
    QVERIFY(SetTextOf(Memo1Of(window), U(text)));
    Select(memo1, static_cast<std::size_t>(anchor), static_cast<std::size_t>(caret));
    // Without this a row could paste what an earlier row or test had copied.
    QGuiApplication::clipboard()->clear();
    const auto modifiers_of = [](int m) { return Qt::KeyboardModifiers(m); };
    const QString name = QString::fromLatin1(QTest::currentDataTag());
    // Undo and redo have a typed x to work on; pastes a clipboard to take.
    if (key == Qt::Key_Z || key == Qt::Key_Y)
      QTest::keyClick(window.windowHandle(), Qt::Key_X);
    // A redo needs something undone first. For Ctrl+Y on "a|b" the x is typed, this key takes it
    // back, and the row's own key brings it again as "ax|b"; for a plain Ctrl+Z the row's key is
    // itself the undo.
    if (key == Qt::Key_Y || (key == Qt::Key_Z && (modifiers & Qt::ShiftModifier)))
      QTest::keyClick(window.windowHandle(), Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(window.windowHandle(), Qt::Key(key), modifiers_of(modifiers));
    if (name.contains(QStringLiteral(" then "))) {
      // After a copy the text is still selected, and a paste would replace it with itself. Right
      // moves to the end of the selection, so "a^b|c" becomes "abb|c". After a cut nothing is
      // selected and the caret is already in the right place.
      if (key == Qt::Key_C || key == Qt::Key_Insert)
        QTest::keyClick(window.windowHandle(), Qt::Key_Right);  // past the copied text
      const bool shift_insert = name.endsWith(QStringLiteral("Shift+Insert"));
      QTest::keyClick(window.windowHandle(), shift_insert ? Qt::Key_Insert : Qt::Key_V,
                      shift_insert ? Qt::ShiftModifier : Qt::ControlModifier);
    }
    long expected_anchor = 0;
    long expected_caret = 0;
    const QString expected = place(after, expected_anchor, expected_caret);
    QCOMPARE(Utf8Of(memo1), expected);
    QCOMPARE(static_cast<long>(CaretOf(memo1)), expected_caret);
    QCOMPARE(static_cast<long>(AnchorOf(memo1)), expected_anchor);
  }

  // Ctrl with the wheel scrolls as the wheel does; a plain text control
  // has no zoom.
  void ctrlWheelDoesNotZoom() {
    MainWindow window;
    ShowActive(window);
    Memo& memo1 = Memo1Of(window);
    std::u16string text;
    for (int i = 0; i < 200; ++i)
      text += u"line\r\n";
    QVERIFY(SetTextOf(Memo1Of(window), text));
    const QPointF at(20, 20);
    // An angle of -120 is one notch of an ordinary wheel towards the user; no pixel distance is
    // given, as with a mouse that has none. The zoom must stay 0 and the view must move down.
    QWheelEvent wheel(at, memo1.viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(memo1.viewport(), &wheel);
    QCOMPARE(Send(memo1, Sci::SCI_GETZOOM), 0l);
    QTRY_VERIFY(Send(memo1, Sci::SCI_GETFIRSTVISIBLELINE) > 0);
  }

  // A committed string's breaks become CR LF; the input method is told the
  // caret's line only, with offsets in UTF-16 within it.
  void inputMethodsSeeTheCaretsLine() {
    MainWindow window;
    ShowActive(window);
    Memo& memo1 = Memo1Of(window);
    QVERIFY(SetTextOf(Memo1Of(window), u"first line\r\n\U0001F600日本ー語\r\nlast"));
    // Offsets for Select are bytes, so going back three bytes selects exactly 本. The input method
    // counts in UTF-16 from the start of the line instead: the emoji takes two units and each
    // kanji one, which puts the caret at 4 and the anchor at 3.
    const std::size_t caret = QStringLiteral(u"first line\r\n\U0001F600日本").toUtf8().size();
    Select(memo1, caret - 3, caret);
    QCOMPARE(Ask(memo1, Qt::ImSurroundingText).toString(), QStringLiteral(u"\U0001F600日本ー語"));
    QCOMPARE(Ask(memo1, Qt::ImCursorPosition).toInt(), 4);
    QCOMPARE(Ask(memo1, Qt::ImAnchorPosition).toInt(), 3);
    QCOMPARE(Ask(memo1, Qt::ImCurrentSelection).toString(), QStringLiteral(u"本"));
    QCOMPARE(Ask(memo1, Qt::ImTextBeforeCursor).toString(), QStringLiteral(u"\U0001F600日本"));
    QCOMPARE(Ask(memo1, Qt::ImTextAfterCursor).toString(), QStringLiteral(u"ー語"));

    // Of a very long line, the few thousand bytes about the caret.
    const QString wide = QString(6000, u'a') + QString(3000, u'\u65E5');
    QVERIFY(SetTextOf(Memo1Of(window), u"x\r\n" + U(wide) + u"\r\ny"));
    // The first line with its break is 3 bytes and the run of a is 6000, so the caret stands where
    // the kanji begin, with more than 4096 bytes of the line on either side.
    Select(memo1, 3 + 6000, 3 + 6000);
    const QString around = Ask(memo1, Qt::ImSurroundingText).toString();
    const int at = Ask(memo1, Qt::ImCursorPosition).toInt();
    QCOMPARE(around.left(at), QString(4096, u'a'));
    // 4096 bytes hold 1365 whole kanji of three bytes and one byte of the next. That part of a
    // character has to be left out, not shown as a replacement character.
    QCOMPARE(around.mid(at), QString(4096 / 3, u'\u65E5'));

    QVERIFY(SetTextOf(Memo1Of(window), u"first line\r\n\U0001F600日本ー語\r\nlast"));
    Select(memo1, caret, caret);
    // The composition is shown first and then ended by the commit. Nothing of にほん may stay in the
    // text; only the committed string is inserted at the caret, each of its three kinds of break
    // as CR LF.
    QInputMethodEvent preedit(QStringLiteral(u"にほん"), {});
    QApplication::sendEvent(&memo1, &preedit);
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral(u"一\n二\r三\r\n"));
    QApplication::sendEvent(&memo1, &commit);
    QCOMPARE(Q(TextOf(Memo1Of(window))),
             QStringLiteral(u"first line\r\n\U0001F600日本一\r\n二\r\n三\r\nー語\r\nlast"));
  }

  // Screen readers get the editor's text in UTF-16 offsets from an
  // interface of the program's own.
  void screenReadersSeeTheTextInUtf16Offsets() {
    MainWindow window;
    ShowActive(window);
    Memo& memo1 = Memo1Of(window);
    const QString text =
        QStringLiteral(u"a日\U0001F600b\r\nxy\r\n") + QChar(0xD800) + QStringLiteral("z");
    QVERIFY(SetTextOf(Memo1Of(window), U(text)));
    // The UTF-16 index of line starts is made when a reader first asks.
    QCOMPARE(Send(memo1, Sci::SCI_GETLINECHARACTERINDEX), long{Sci::SC_LINECHARACTERINDEX_NONE});
    // Qt keeps the interface in its cache and owns it, so the test does not delete it. Asking for
    // the interface and its role must not yet build the index; the check after the first count
    // shows when it appears.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&memo1);
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), QAccessible::EditableText);
    QAccessibleTextInterface* reader = accessible->textInterface();
    QVERIFY(reader);
    // The lone surrogate's three bytes are not UTF-8 to the reader: each
    // reads as a replacement character, counted as the text reads.
    const QString read = QString(text).replace(QChar(0xD800), QString::fromUtf8("\xED\xA0\x80"));
    // The text has 13 UTF-16 units, but the lone surrogate is read as three characters in place of
    // one, so the reader counts 15. Offsets before it, which the checks below use, are not
    // affected.
    QCOMPARE(reader->characterCount(), read.size());
    QCOMPARE(Send(memo1, Sci::SCI_GETLINECHARACTERINDEX), long{Sci::SC_LINECHARACTERINDEX_UTF16});
    QCOMPARE(reader->text(0, reader->characterCount()), read);
    // In UTF-16 the first line is a at 0, 日 at 1, the emoji at 2 and 3, b at 4 and the break at 5
    // and 6, so xy starts at 7. The end offset is not included.
    QCOMPARE(reader->text(2, 5), QStringLiteral(u"\U0001F600b"));
    QCOMPARE(reader->text(7, 9), QStringLiteral("xy"));

    // The caret and the selection, both ways.
    Select(memo1, QStringLiteral(u"a日").toUtf8().size(),
           QStringLiteral(u"a日\U0001F600b\r\nx").toUtf8().size());
    QCOMPARE(reader->cursorPosition(), 8);
    QCOMPARE(reader->selectionCount(), 1);
    int start = 0;
    int end = 0;
    reader->selection(0, &start, &end);
    QCOMPARE(start, 2);
    QCOMPARE(end, 8);
    // Offset 4 lies behind the emoji, at byte 1 + 3 + 4 = 8. Setting the position also has to end
    // the selection, as the count of 0 then shows.
    reader->setCursorPosition(4);
    QCOMPARE(CaretOf(memo1),
             static_cast<std::size_t>(QStringLiteral(u"a日\U0001F600").toUtf8().size()));
    QCOMPARE(reader->selectionCount(), 0);
    reader->setSelection(0, 7, 9);
    QCOMPARE(AnchorOf(memo1),
             static_cast<std::size_t>(QStringLiteral(u"a日\U0001F600b\r\n").toUtf8().size()));

    // Lines and words, told from the offset's line.
    QCOMPARE(reader->textAtOffset(8, QAccessible::LineBoundary, &start, &end),
             QStringLiteral("xy\r\n"));
    // A line includes its break: xy is at 7 and 8, CR LF at 9 and 10, so the end is 11, the start
    // of the next line.
    QCOMPARE(start, 7);
    QCOMPARE(end, 11);
    QCOMPARE(reader->textAtOffset(1, QAccessible::CharBoundary, &start, &end),
             QStringLiteral(u"日"));
    QCOMPARE(reader->textAfterOffset(1, QAccessible::CharBoundary, &start, &end),
             QStringLiteral(u"\U0001F600"));
    // The character after 日 is given as a whole surrogate pair, two units long. Stepping by one
    // unit would hand the reader half a character.
    QCOMPARE(start, 2);
    QCOMPARE(end, 4);
    QCOMPARE(reader->textBeforeOffset(7, QAccessible::LineBoundary, &start, &end),
             QStringLiteral(u"a日\U0001F600b\r\n"));
  }
};

}  // namespace dide::ui

// The class with Q_OBJECT is defined in a .cpp file, so the code that moc makes for it has to be
// included here, after the definition; without it the test's slots would have no meta-object and
// the program would not link.
DIDE_GUI_TEST_MAIN(dide::ui::ControlsTest)
#include "ControlsTest.moc"
