// A very long line drawn in runs of two styles that look the same: where the
// runs end, that the text, caret, undo and save point are those of any new
// text, that edits and undo work on it, and that it is drawn pixel for pixel
// as the same characters are drawn without runs.

#include <QImage>
#include <QScrollBar>
#include <string>
#include <string_view>
#include <vector>

#include "tests/gui/GuiTest.h"
#include "tests/gui/WindowParts.h"
#include "ui/qt/Memo.h"
#include "ui/qt/MemoRuns.h"

namespace dide::ui {
namespace {

using namespace ::dide::test;  // the editor's parts (WindowParts.h)
using Sci = QsciScintillaBase;

void Show(Memo& memo, std::string_view text) {
  const std::unique_ptr<Memo::TextLoad> load = memo.BeginTextLoad();
  QVERIFY(load->Reserve(text.size()));
  QVERIFY(load->Append(text));
  QVERIFY(load->Commit());
}

// Words of Japanese and English with spaces, about `bytes` bytes, no break.
std::string LongLine(std::size_t bytes) {
  const char* words[] = {"note ", "\xE4\xBC\x9A\xE8\xAD\xB0 ",
                         "file ", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E ",
                         "a ",    "window "};
  std::string line;
  for (std::size_t i = 0; line.size() < bytes; ++i)
    line += words[(i * 7 + i / 5) % 6];
  return line;
}

long StyleAt(Memo& memo, std::size_t position) {
  return memo.SendScintilla(Sci::SCI_GETSTYLEAT, static_cast<unsigned long>(position));
}

}  // namespace

class LongLineTest : public QObject {
  Q_OBJECT

 private slots:
  void runsEndAfterSpacesOrBeforeIdeographs_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QList<int>>("ends");
    // Runs of at least 4 bytes here.
    QTest::newRow("shorter than a run") << QByteArray("abc") << QList<int>{3};
    QTest::newRow("after the first space") << QByteArray("abcd efgh ij") << QList<int>{5, 10, 12};
    QTest::newRow("after a tab or a break")
        << QByteArray("abcd\tefgh\r\nij") << QList<int>{5, 11, 13};
    QTest::newRow("before an ideograph")
        << QByteArray("\xE6\x97\xA5\xE6\x97\xA5\xE6\x97\xA5") << QList<int>{6, 9};
    // Kana and Latin letters may join what follows: no cut without a space.
    QTest::newRow("no cut inside a word") << QByteArray("abcdefghijklmnop") << QList<int>{16};
    QTest::newRow("a space preferred") << QByteArray("abcd\xE6\x97\xA5 x yz") << QList<int>{8, 12};
  }

  void runsEndAfterSpacesOrBeforeIdeographs() {
    QFETCH(QByteArray, text);
    QFETCH(QList<int>, ends);
    const std::vector<std::size_t> found =
        RunEnds(std::string_view(text.constData(), static_cast<std::size_t>(text.size())), 4);
    QList<int> got;
    for (const std::size_t end : found)
      got.append(static_cast<int>(end));
    QCOMPARE(got, ends);
  }

  void aLongLineIsShownAsAnyNewText() {
    const std::string text = "first\r\n" + LongLine(std::size_t{200} << 10) + "\r\nlast";
    Memo memo(nullptr);
    Show(memo, text);
    QVERIFY(memo.Utf8Text() == text);
    QCOMPARE(LinesOf(memo), 3);
    QCOMPARE(CaretOf(memo), std::size_t{0});
    QCOMPARE(memo.SendScintilla(Sci::SCI_GETFIRSTVISIBLELINE), 0l);
    QCOMPARE(memo.horizontalScrollBar()->value(), 0);
    QVERIFY(!IsModified(memo));
    QVERIFY(!CanUndo(memo));
    // In runs: the style changes where the first run ends, and only there.
    const std::vector<std::size_t> ends = RunEnds(text);
    QVERIFY(ends.size() > 40);
    QCOMPARE(StyleAt(memo, 0), StyleAt(memo, ends[0] - 1));
    QVERIFY(StyleAt(memo, ends[0] - 1) != StyleAt(memo, ends[0]));

    // Typed into and undone as any text.
    Select(memo, ends[0], ends[0]);
    memo.SendScintilla(Sci::SCI_REPLACESEL, "\xE6\x97\xA5x");
    QVERIFY(memo.Utf8Text() == text.substr(0, ends[0]) + "\xE6\x97\xA5x" + text.substr(ends[0]));
    QVERIFY(IsModified(memo));
    memo.SendScintilla(Sci::SCI_UNDO);
    QVERIFY(memo.Utf8Text() == text);
    QVERIFY(!IsModified(memo));
  }

  void shortLinesKeepAPlainDocument() {
    std::string text;
    while (text.size() < (std::size_t{1} << 20))
      text += LongLine(200) + "\r\n";
    Memo memo(nullptr);
    Show(memo, text);
    QVERIFY(memo.Utf8Text() == text);
    QCOMPARE(memo.SendScintilla(Sci::SCI_GETDOCUMENTOPTIONS) & Sci::SC_DOCUMENTOPTION_STYLES_NONE,
             long{Sci::SC_DOCUMENTOPTION_STYLES_NONE});
  }

  // The same characters, in a line long enough for runs and in one too short
  // for them, scrolled to the same place about a run's end: the same pixels.
  void runsLookLikeNoRuns() {
    const std::string line = LongLine(std::size_t{100} << 10);
    const std::string part = line.substr(0, std::size_t{12} << 10);
    Memo runs(nullptr);
    Memo plain(nullptr);
    Show(runs, line);
    Show(plain, part);
    QCOMPARE(plain.SendScintilla(Sci::SCI_GETDOCUMENTOPTIONS) & Sci::SC_DOCUMENTOPTION_STYLES_NONE,
             long{Sci::SC_DOCUMENTOPTION_STYLES_NONE});
    const std::size_t end = RunEnds(line)[0];
    QVERIFY(end < std::size_t{8} << 10);
    for (Memo* memo : {&runs, &plain}) {
      memo->resize(640, 200);
      memo->show();
    }
    const long at = plain.SendScintilla(Sci::SCI_POINTXFROMPOSITION, 0ul, static_cast<long>(end));
    for (const long x : {0l, at - 300, at - 30}) {
      runs.SendScintilla(Sci::SCI_SETXOFFSET, x);
      plain.SendScintilla(Sci::SCI_SETXOFFSET, x);
      const QImage a = runs.viewport()->grab().toImage();
      const QImage b = plain.viewport()->grab().toImage();
      QVERIFY(!a.isNull());
      QVERIFY2(a == b, qPrintable(QStringLiteral("differs at x offset %1").arg(x)));
    }
  }
};

}  // namespace dide::ui

DIDE_GUI_TEST_MAIN(dide::ui::LongLineTest)
#include "LongLineTest.moc"
