// The main window's controls on real Qt widgets: their settings, the keys the
// window takes from the editor, the selection while the editor lacks the
// focus, and the text control's conversion to and from the editor's document.

#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QScrollBar>
#include <QSizeGrip>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <QPointer>
#include <span>

#include "tests/gui/GuiTest.h"
#include "text/Codec.h"
#include "text/Lines.h"
#include "ui/Application.h"
#include "ui/qt/MainWindow.h"

namespace dide::ui {
namespace {

using test::Q;
using test::U;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizedBuild = true;
#else
constexpr bool kSanitizedBuild = false;
#endif

// The window as the show step leaves it: at its bounds, shown and active.
void ShowActive(MainWindow& window, const QRect& outer = QRect(50, 50, 320, 240)) {
  window.SetLeft(outer.x());
  window.SetTop(outer.y());
  window.SetWidth(outer.width());
  window.SetHeight(outer.height());
  window.ShowAtBounds();
  QVERIFY(QTest::qWaitForWindowActive(&window));
}

// How many pixels of the editor's viewport have exactly `colour`.
int PixelsOf(QPlainTextEdit& edit, const QColor& colour) {
  const QImage image = edit.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x)
      count += image.pixel(x, y) == colour.rgb() ? 1 : 0;
  }
  return count;
}

QColor SelectionColour(const QPlainTextEdit& edit) {
  return edit.palette().color(QPalette::Active, QPalette::Highlight);
}

}  // namespace

class ControlsTest : public QObject {
  Q_OBJECT

 private slots:
  void windowHasCaptionAndProgramIcon() {
    MainWindow window;
    QCOMPARE(window.windowTitle(), QStringLiteral(u"Dide\uFF0D\u30CC\u30DD\u30E9\u30C6"));
    QCOMPARE(window.windowTitle(), Q(kCaption));
    QVERIFY(!window.isVisible());
    const QList<QSize> sizes = window.windowIcon().availableSizes();
    QVERIFY2(sizes.contains(QSize(16, 16)) && sizes.contains(QSize(32, 32)),
             "the window icon has the program icon's 16 and 32 pixel images");
  }

  void editorSettings() {
    MainWindow window;
    Memo& memo1 = window.Memo1Widget();
    QCOMPARE(memo1.lineWrapMode(), QPlainTextEdit::NoWrap);
    QCOMPARE(memo1.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(memo1.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QVERIFY(!memo1.isReadOnly());
    QCOMPARE(memo1.frameShadow(), QFrame::Sunken);
    QCOMPARE(memo1.contextMenuPolicy(), Qt::DefaultContextMenu);
    // The stored layout's texts, replaced by the show step before anyone sees them.
    QCOMPARE(U(memo1.toPlainText()), u"Memo1");
    QCOMPARE(U(window.MemoTWidget().toPlainText()), u"MemoT");

    ShowActive(window);
    QCOMPARE(QApplication::focusWidget(), &memo1);
    // Both scroll bars are there even for an empty text.
    window.Memo1().ReplaceText(u"");
    QVERIFY(memo1.verticalScrollBar()->isVisible());
    QVERIFY(memo1.horizontalScrollBar()->isVisible());
  }

  void editorFontIsThirteenPixelJapanese() {
    MainWindow window;
    for (QPlainTextEdit* memo : {static_cast<QPlainTextEdit*>(&window.Memo1Widget()),
                                 static_cast<QPlainTextEdit*>(&window.MemoTWidget())}) {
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
    }
  }

  void lineBufferIsHiddenAndNeverFocused() {
    MainWindow window;
    ShowActive(window);
    Memo& memot = window.MemoTWidget();
    QVERIFY(!memot.isVisible());
    QVERIFY(!memot.isVisibleTo(&window));
    QCOMPARE(memot.focusPolicy(), Qt::NoFocus);
    QCOMPARE(memot.lineWrapMode(), QPlainTextEdit::NoWrap);
    // Its text still works while it is hidden.
    QVERIFY(window.MemoT().ReplaceText(u"50\r\n7\r\n"));
    QCOMPARE(window.MemoT().Text(), u"50\r\n7\r\n");
  }

  void statusBarHasOneLeftAlignedTextAndSizeGrip() {
    MainWindow window;
    SimpleStatusBar& bar = window.StatusBar1Widget();
    QCOMPARE(window.StatusBar1().SimpleText(), u"");
    window.StatusBar1().SetSimpleText(u"[BigEndianUnicode]");
    QCOMPARE(window.StatusBar1().SimpleText(), u"[BigEndianUnicode]");
    QVERIFY(bar.TextLabel().alignment() & Qt::AlignLeft);

    ShowActive(window);
    QVERIFY(bar.TextLabel().isVisible());
    QVERIFY(bar.TextLabel().geometry().left() <= 4);
    const QSizeGrip* grip = bar.findChild<QSizeGrip*>();
    QVERIFY(grip);
    QVERIFY(grip->isVisible());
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
    window.resize(client);
    const int bar_height = SimpleStatusBar::kHeight;
    QTRY_COMPARE(window.StatusBar1Widget().geometry(),
                 QRect(0, client.height() - bar_height, client.width(), bar_height));
    QCOMPARE(window.Memo1Widget().geometry(),
             QRect(0, 0, client.width(), client.height() - bar_height));
  }

  void tabKeysInsertNothingAndKeepTheFocus_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Tab") << int(Qt::Key_Tab) << int(Qt::NoModifier);
    QTest::newRow("Shift+Tab") << int(Qt::Key_Backtab) << int(Qt::ShiftModifier);
    QTest::newRow("Tab with Shift") << int(Qt::Key_Tab) << int(Qt::ShiftModifier);
  }

  void tabKeysInsertNothingAndKeepTheFocus() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    MainWindow window;
    ShowActive(window);
    Memo& memo1 = window.Memo1Widget();
    QVERIFY(window.Memo1().ReplaceText(u"ab"));
    memo1.moveCursor(QTextCursor::NextCharacter);
    QTest::keyClick(window.windowHandle(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QTest::keyClick(window.windowHandle(), Qt::Key_X);
    QCOMPARE(window.Memo1().Text(), u"axb");
    QCOMPARE(QApplication::focusWidget(), &memo1);
  }

  void selectionIsNotDrawnWithoutTheFocus() {
    MainWindow window;
    ShowActive(window);
    Memo& memo1 = window.Memo1Widget();
    QVERIFY(window.Memo1().ReplaceText(u"selected text\r\nand more"));
    memo1.selectAll();
    QVERIFY(PixelsOf(memo1, SelectionColour(memo1)) > 50);

    memo1.clearFocus();
    QVERIFY(!memo1.hasFocus());
    QCOMPARE(PixelsOf(memo1, SelectionColour(memo1)), 0);
    QVERIFY(memo1.textCursor().hasSelection());

    memo1.setFocus(Qt::OtherFocusReason);
    QVERIFY(PixelsOf(memo1, SelectionColour(memo1)) > 50);
  }

  void contextMenuOpensAndKeepsTheSelectionDrawn() {
    MainWindow window;
    ShowActive(window);
    Memo& memo1 = window.Memo1Widget();
    QVERIFY(window.Memo1().ReplaceText(u"selected text"));
    memo1.selectAll();

    const QPoint at(10, 10);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, memo1.viewport()->mapToGlobal(at));
    QApplication::sendEvent(memo1.viewport(), &event);
    QTRY_VERIFY(QApplication::activePopupWidget() != nullptr);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QVERIFY(menu);
    QStringList entries;
    for (const QAction* action : menu->actions())
      entries << action->text().remove(u'&');
    QVERIFY2(entries.join(u',').contains(QStringLiteral("Copy")), qPrintable(entries.join(u',')));
    QVERIFY(PixelsOf(memo1, SelectionColour(memo1)) > 50);
    menu->close();
    QTRY_VERIFY(QApplication::activePopupWidget() == nullptr);
    QTRY_VERIFY(memo1.hasFocus());
  }

  void typingCanBeUndoneButNotTheReplacedText() {
    MainWindow window;
    ShowActive(window);
    QVERIFY(window.Memo1().ReplaceText(u"loaded"));
    QVERIFY(!window.Memo1Widget().document()->isUndoAvailable());
    QTest::keyClick(window.windowHandle(), 'x');
    QTest::keyClick(window.windowHandle(), 'y');
    QCOMPARE(window.Memo1().Text(), u"xyloaded");
    QTest::keyClick(window.windowHandle(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(window.Memo1().Text(), u"loaded");
  }

  void textComesBackAsItWasGiven_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("one line") << QStringLiteral("a");
    QTest::newRow("two lines") << QStringLiteral("a\r\nb");
    QTest::newRow("only a break") << QStringLiteral("\r\n");
    QTest::newRow("trailing empty lines") << QStringLiteral("x\r\n\r\n");
    QTest::newRow("Japanese") << QStringLiteral(u"日本語\r\nヌポラテ");
    QTest::newRow("no-break space") << QStringLiteral(u"a\u00A0b");
    QTest::newRow("line separator") << QStringLiteral(u"a\u2028b");
    QTest::newRow("byte-order mark") << QStringLiteral(u"\uFEFFa");
    QTest::newRow("surrogate pair") << QStringLiteral(u"\U0001F600");
    QTest::newRow("lone surrogate") << QString(QChar(0xD800)) + QStringLiteral("x");
    QTest::newRow("tab") << QStringLiteral("a\tb");
    QTest::newRow("long line") << QString(5000, u'w');
  }

  void textComesBackAsItWasGiven() {
    QFETCH(QString, text);
    MainWindow window;
    QVERIFY(window.Memo1().ReplaceText(U(text)));
    QCOMPARE(Q(window.Memo1().Text()), text);
    // Each CR LF is a line of the editor, not a character in it.
    QCOMPARE(window.Memo1Widget().blockCount(), text.count(QStringLiteral("\r\n")) + 1);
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
    QVERIFY(window.Memo1().ReplaceText(U(text)));
    if (typed_nul) {
      window.Memo1Widget().moveCursor(QTextCursor::End);
      window.Memo1Widget().insertPlainText(QStringLiteral("x") + QChar(u'\0') +
                                           QStringLiteral("\u2029y"));
    }
    const std::u16string shown = window.Memo1().Text();
    test::TempDir dir;
    for (const TextEncoding* encoding : {&TextEncoding::UTF8(), &TextEncoding::ANSI()}) {
      const TextEncoding* used = nullptr;
      QVERIFY(Lines(window.Memo1())
                  .SaveToFileKeepingEveryCharacter(test::ToPath(dir / "f"), *encoding, &used)
                  .IsOk());
      const EncodedText whole = Encode(*used, shown);
      test::Bytes expected;
      for (const std::span<const std::byte> part : {used->Mark(), whole.bytes.Span()}) {
        for (const std::byte b : part)
          expected.push_back(static_cast<unsigned char>(b));
      }
      QCOMPARE(test::HexOf(test::ReadBytes(dir / "f")), test::HexOf(expected));
    }
  }

  // At the program's end a document of many lines outlives the window; a
  // small one goes with it, and so does every one where the leak check of the
  // sanitizers runs.
  void largeTextIsLeftToTheExit_data() {
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("left");
    QTest::newRow("a few lines") << 10 << false;
    QTest::newRow("many lines") << 70000 << !kSanitizedBuild;
  }

  void largeTextIsLeftToTheExit() {
    QFETCH(int, lines);
    QFETCH(bool, left);
    auto* window = new MainWindow;
    std::u16string text;
    for (int i = 0; i < lines; ++i)
      text += u"line\r\n";
    QVERIFY(window->Memo1().ReplaceText(text));
    const QPointer<QTextDocument> document = window->Memo1Widget().document();
    window->LeaveLargeTextToTheExit();
    delete window;
    QCOMPARE(!document.isNull(), left);
    delete document.data();  // what the exit would have taken back
  }

  void textTheDocumentWouldChangeIsRefused_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("paragraph separator") << QStringLiteral(u"a\u2029b");
    QTest::newRow("frame start") << QStringLiteral(u"a\uFDD0b");
    QTest::newRow("frame end") << QStringLiteral(u"a\uFDD1b");
  }

  void textTheDocumentWouldChangeIsRefused() {
    QFETCH(QString, text);
    MainWindow window;
    QVERIFY(window.Memo1().ReplaceText(u"old\r\ntext"));
    QVERIFY(!window.Memo1().ReplaceText(U(text)));
    QCOMPARE(window.Memo1().Text(), u"old\r\ntext");
  }

  void textNeverHoldsNul() {
    MainWindow window;
    Memo& memo1 = window.Memo1Widget();
    QVERIFY(window.Memo1().ReplaceText(u""));
    memo1.insertPlainText(QStringLiteral("x") + QChar(u'\0') + QStringLiteral("y"));
    QCOMPARE(window.Memo1().Text(), u"x");
  }

  void pasteKeepsWhatPrecedesNul() {
    MainWindow window;
    ShowActive(window);
    QVERIFY(window.Memo1().ReplaceText(u""));
    QGuiApplication::clipboard()->setText(QStringLiteral("ab") + QChar(u'\0') +
                                          QStringLiteral("cd"));
    window.Memo1Widget().paste();
    QCOMPARE(window.Memo1().Text(), u"ab");
    QCOMPARE(window.Memo1Widget().toPlainText(), QStringLiteral("ab"));
  }

  void newTextShowsTheFirstLineWithTheCaretAtTheStart() {
    MainWindow window;
    ShowActive(window);
    Memo& memo1 = window.Memo1Widget();
    std::u16string text;
    for (int i = 0; i < 300; ++i)
      text += std::u16string(400, u'a' + i % 26) + u"\r\n";
    QVERIFY(window.Memo1().ReplaceText(text));
    memo1.moveCursor(QTextCursor::End);
    memo1.verticalScrollBar()->setValue(memo1.verticalScrollBar()->maximum());
    memo1.horizontalScrollBar()->setValue(memo1.horizontalScrollBar()->maximum());
    QVERIFY(memo1.verticalScrollBar()->value() > 0);

    QVERIFY(window.Memo1().ReplaceText(text + u"more"));
    QCOMPARE(memo1.textCursor().position(), 0);
    QCOMPARE(memo1.verticalScrollBar()->value(), 0);
    QCOMPARE(memo1.horizontalScrollBar()->value(), 0);
  }

  void wideLineStaysOneLine() {
    MainWindow window;
    ShowActive(window);
    Memo& memo1 = window.Memo1Widget();
    QVERIFY(window.Memo1().ReplaceText(std::u16string(600, u'x')));
    QTRY_VERIFY(memo1.horizontalScrollBar()->maximum() > 0);
    QCOMPARE(memo1.document()->firstBlock().layout()->lineCount(), 1);
  }

  void repaintSuspensionNests() {
    MainWindow window;
    QPlainTextEdit& memo1 = window.Memo1Widget();
    window.Memo1().SuspendRepaint();
    window.Memo1().SuspendRepaint();
    window.Memo1().ResumeRepaint();
    QVERIFY(!memo1.updatesEnabled());
    window.Memo1().ResumeRepaint();
    QVERIFY(memo1.updatesEnabled());
    window.Memo1().ResumeRepaint();  // one resume too many changes nothing
    QVERIFY(memo1.updatesEnabled());
  }
};

}  // namespace dide::ui

DIDE_GUI_TEST_MAIN(dide::ui::ControlsTest)
#include "ControlsTest.moc"
