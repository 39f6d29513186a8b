// A text of many megabytes handed to the editor: it goes into the document
// in pieces (see PlainTextControl), and must come out exactly as one
// setPlainText of the whole text would leave the document: the same text, the
// same blocks and formats, not modified, nothing to undo, and editing and
// undo working afterwards. The pieces' ends fall next to CR LF pairs, lone
// CRs and LFs, and a line longer than a piece.

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <cstdint>
#include <random>
#include <string_view>
#include <vector>

#include "tests/gui/GuiTest.h"
#include "text/LineBreaks.h"
#include "ui/qt/Memo.h"
#include "ui/qt/PlainTextControl.h"

namespace dide::ui {
namespace {

using test::Q;
using test::U;

// Every block's formats and every fragment's format and length, folded.
std::uint64_t Structure(const QTextDocument& document) {
  std::uint64_t h = 1469598103934665603ull;
  auto mix = [&](std::uint64_t v) { h = (h ^ v) * 1099511628211ull; };
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    mix(static_cast<std::uint64_t>(block.blockFormatIndex()));
    mix(static_cast<std::uint64_t>(block.charFormatIndex()));
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      mix(static_cast<std::uint64_t>(it.fragment().charFormatIndex()));
      mix(static_cast<std::uint64_t>(it.fragment().length()));
    }
  }
  return h;
}

// About `units` code units of lines of every length, mostly ending in CR LF,
// some in a lone LF or CR; with one line longer than a piece when asked.
std::u16string LargeText(std::size_t units, bool one_huge_line) {
  std::mt19937 random(41);
  std::u16string text;
  text.reserve(units + 100);
  const char16_t* ends[] = {u"\r\n", u"\r\n", u"\r\n", u"\n", u"\r"};
  while (text.size() < units) {
    if (one_huge_line && text.size() > units / 3 && text.size() < units / 3 + 10)
      text.append(std::size_t{5} << 20, u'\u3042');
    text.append(random() % 90, random() % 2 ? u'a' : u'\u65E5');
    text += ends[random() % 5];
  }
  // A CR LF pair across every point where pieces of 2 Mi units counted from
  // the end would be cut, were they not cut after an LF.
  for (std::size_t cut = text.size(); cut > (std::size_t{2} << 20);) {
    cut -= std::size_t{2} << 20;
    text[cut - 1] = u'\r';
    text[cut] = u'\n';
  }
  return text;
}

// The lines of `text`, split at CR LF, lone CR and lone LF, the way the
// editor's document is expected to split them.
std::vector<std::u16string_view> SplitLines(std::u16string_view text) {
  std::vector<std::u16string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'\r' && text[i] != u'\n')
      continue;
    lines.push_back(text.substr(start, i - start));
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
      ++i;
    start = i + 1;
  }
  lines.push_back(text.substr(start));
  return lines;
}

// The number of the line that holds text[at].
std::size_t LineAt(std::u16string_view text, std::size_t at) {
  return SplitLines(text.substr(0, at)).size() - 1;
}

}  // namespace

class LargeTextTest : public QObject {
  Q_OBJECT

 private slots:
  void piecesMakeTheDocumentOneSetPlainTextWould_data() {
    QTest::addColumn<bool>("huge_line");
    QTest::newRow("lines") << false;
    QTest::newRow("with a line longer than a piece") << true;
  }

  void piecesMakeTheDocumentOneSetPlainTextWould() {
    QFETCH(bool, huge_line);
    const std::u16string text = LargeText(std::size_t{9} << 20, huge_line);

    Memo whole(nullptr);
    whole.setPlainText(Q(text));
    Memo pieces(nullptr);
    PlainTextControl control(pieces);
    QVERIFY(control.ReplaceText(text));

    const QTextDocument& a = *whole.document();
    const QTextDocument& b = *pieces.document();
    QCOMPARE(b.blockCount(), a.blockCount());
    QVERIFY(b.toRawText() == a.toRawText());
    QCOMPARE(Structure(b), Structure(a));
    QCOMPARE(b.isModified(), false);
    QCOMPARE(b.isUndoAvailable(), false);
    QVERIFY(control.Text() == NormaliseLineBreaks(text));

    // Edited afterwards, the document takes the edit and can undo it.
    pieces.moveCursor(QTextCursor::End);
    pieces.insertPlainText(QStringLiteral("typed"));
    QVERIFY(b.isModified());
    QVERIFY(b.isUndoAvailable());
    pieces.undo();
    QVERIFY(b.toRawText() == a.toRawText());
  }

  // A text of many pieces leaves the editor as any new text does, whatever
  // it held, showed and could undo before: the caret before the first
  // character, the view at the first line and column, nothing to undo or
  // redo, not modified. And the lines where two pieces meet are whole.
  void manyPiecesLeaveTheEditorAtTheStart() {
    const std::u16string text = LargeText(std::size_t{9} << 20, false);
    Memo memo(nullptr);
    memo.resize(400, 300);
    memo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&memo));
    PlainTextControl control(memo);
    QVERIFY(control.ReplaceText(text.substr(0, std::size_t{1} << 20)));
    memo.moveCursor(QTextCursor::End);
    memo.insertPlainText(QStringLiteral("typed"));
    memo.undo();
    memo.insertPlainText(QStringLiteral("typed again"));
    memo.moveCursor(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor);
    memo.verticalScrollBar()->setValue(memo.verticalScrollBar()->maximum());
    memo.horizontalScrollBar()->setValue(memo.horizontalScrollBar()->maximum());
    QVERIFY(memo.verticalScrollBar()->value() > 0);
    QVERIFY(memo.horizontalScrollBar()->value() > 0);
    QVERIFY(memo.document()->isModified());

    control.SuspendRepaint();  // as the program loads its file
    QVERIFY(control.ReplaceText(text));
    control.ResumeRepaint();

    QCOMPARE(memo.textCursor().position(), 0);
    QVERIFY(!memo.textCursor().hasSelection());
    QCOMPARE(memo.verticalScrollBar()->value(), 0);
    QCOMPARE(memo.horizontalScrollBar()->value(), 0);
    QCOMPARE(memo.document()->isModified(), false);
    QCOMPARE(memo.document()->isUndoAvailable(), false);
    QCOMPARE(memo.document()->isRedoAvailable(), false);
    QCOMPARE(memo.cursorForPosition(QPoint(1, 1)).blockNumber(), 0);

    const std::vector<std::u16string_view> lines = SplitLines(text);
    const QTextDocument& document = *memo.document();
    QCOMPARE(static_cast<std::size_t>(document.blockCount()), lines.size());
    std::vector<std::size_t> checked = {0, 1, lines.size() - 2, lines.size() - 1};
    // The lines about each point where a piece of 2 Mi units could end.
    for (std::size_t cut = text.size(); cut > (std::size_t{2} << 20);) {
      cut -= std::size_t{2} << 20;
      const std::size_t line = LineAt(text, cut);
      checked.insert(checked.end(), {line - 2, line - 1, line, line + 1, line + 2});
    }
    for (const std::size_t line : checked) {
      const QTextBlock block = document.findBlockByNumber(static_cast<int>(line));
      QVERIFY2(U(block.text()) == lines[line], qPrintable(QStringLiteral("line %1").arg(line)));
    }
  }
};

}  // namespace dide::ui

DIDE_GUI_TEST_MAIN(dide::ui::LargeTextTest)
#include "LargeTextTest.moc"
