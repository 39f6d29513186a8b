// A text of many megabytes handed to the editor in pieces of UTF-8 that end
// anywhere (inside a CR LF pair, inside a character, inside a very long
// line): the editor must hold exactly the bytes given, show the old text
// until the new one is committed, keep it when the load is dropped or fails,
// and afterwards be as after any new text: caret and view at the start,
// nothing to undo, not modified, editing and undo working.

#include <sys/resource.h>
#include <QScrollBar>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include "tests/fault/AddressSpace.h"
#include "tests/fault/Sanitizers.h"
#include "tests/gui/GuiTest.h"
#include "ui/qt/Memo.h"

namespace dide::ui {
namespace {

using Sci = QsciScintillaBase;

// About `bytes` bytes of lines of every length, mostly ending in CR LF, some
// in a lone LF or CR, Japanese among ASCII; with a line of 5 MiB when asked.
std::string LargeText(std::size_t bytes, bool one_huge_line) {
  std::mt19937 random(41);
  std::string text;
  text.reserve(bytes + (std::size_t{16} << 20));
  const char* ends[] = {"\r\n", "\r\n", "\r\n", "\n", "\r"};
  while (text.size() < bytes) {
    if (one_huge_line && text.size() > bytes / 3 && text.size() < bytes / 3 + 10) {
      for (std::size_t i = 0; i < (std::size_t{5} << 20) / 3; ++i)
        text += "\xE3\x81\x82";  // あ
    }
    const std::size_t n = random() % 90;
    for (std::size_t i = 0; i < n; ++i)
      text += random() % 2 ? "a" : "\xE6\x97\xA5";  // 日
    text += ends[random() % 5];
  }
  return text;
}

// Lines as Scintilla counts them: after each CR LF, lone CR and lone LF.
int LinesIn(std::string_view text) {
  int lines = 1;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')))
      ++lines;
  }
  return lines;
}

// Appends `text` in pieces of random sizes, from one byte to a few MiB.
bool AppendInParts(Memo::TextLoad& load, std::string_view text, unsigned seed) {
  std::mt19937 random(seed);
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t size = random() % 4 == 0 ? random() % 8 + 1 : random() % (3 << 20) + 1;
    const std::string_view piece = text.substr(at, size);
    if (!load.Append(piece))
      return false;
    at += piece.size();
  }
  return true;
}

void ExpectFreshText(Memo& memo) {
  QCOMPARE(memo.CaretPosition(), std::size_t{0});
  QCOMPARE(memo.AnchorPosition(), std::size_t{0});
  QCOMPARE(memo.SendScintilla(Sci::SCI_GETFIRSTVISIBLELINE), 0l);
  QCOMPARE(memo.SendScintilla(Sci::SCI_GETXOFFSET), 0l);
  QCOMPARE(memo.verticalScrollBar()->value(), 0);
  QCOMPARE(memo.horizontalScrollBar()->value(), 0);
  QVERIFY(!memo.IsModified());
  QVERIFY(!memo.CanUndo());
  QCOMPARE(memo.SendScintilla(Sci::SCI_CANREDO), 0l);
}

}  // namespace

class LargeTextTest : public QObject {
  Q_OBJECT

 private slots:
  void piecesMakeExactlyTheTextGiven_data() {
    QTest::addColumn<bool>("huge_line");
    QTest::addColumn<bool>("reserved");
    QTest::newRow("lines") << false << true;
    QTest::newRow("with a line of 5 MiB") << true << true;
    QTest::newRow("nothing reserved") << false << false;
  }

  void piecesMakeExactlyTheTextGiven() {
    QFETCH(bool, huge_line);
    QFETCH(bool, reserved);
    const std::string text = LargeText(std::size_t{9} << 20, huge_line);
    Memo memo(nullptr);
    {
      const std::unique_ptr<Memo::TextLoad> load = memo.BeginTextLoad();
      QVERIFY(!reserved || load->Reserve(text.size()));
      QVERIFY(AppendInParts(*load, text, 7));
      QCOMPARE(memo.Utf8Text(), std::string_view());  // the old text until the commit
      QVERIFY(load->Commit());
    }
    QVERIFY(memo.Utf8Text() == text);
    QCOMPARE(memo.LineCount(), LinesIn(text));
    ExpectFreshText(memo);
    QCOMPARE(memo.SendScintilla(Sci::SCI_GETDOCUMENTOPTIONS) & Sci::SC_DOCUMENTOPTION_STYLES_NONE,
             long{Sci::SC_DOCUMENTOPTION_STYLES_NONE});

    // Edited afterwards, the text takes the edit and can undo it.
    memo.SendScintilla(Sci::SCI_DOCUMENTEND);
    memo.SendScintilla(Sci::SCI_REPLACESEL, "typed");
    QVERIFY(memo.IsModified());
    QVERIFY(memo.CanUndo());
    memo.SendScintilla(Sci::SCI_UNDO);
    QVERIFY(memo.Utf8Text() == text);
  }

  // Whatever the editor held, showed and could undo before.
  void aNewTextLeavesTheEditorAtTheStart() {
    const std::string text = LargeText(std::size_t{4} << 20, false);
    Memo memo(nullptr);
    memo.resize(400, 300);
    memo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&memo));
    {
      const std::unique_ptr<Memo::TextLoad> load = memo.BeginTextLoad();
      QVERIFY(load->Append(text) && load->Commit());
    }
    memo.SendScintilla(Sci::SCI_DOCUMENTEND);
    memo.SendScintilla(Sci::SCI_REPLACESEL, "typed");
    memo.SendScintilla(Sci::SCI_UNDO);
    memo.SendScintilla(Sci::SCI_REPLACESEL, "typed again");
    memo.SendScintilla(Sci::SCI_CHARLEFTEXTEND);
    memo.verticalScrollBar()->setValue(memo.verticalScrollBar()->maximum());
    memo.horizontalScrollBar()->setValue(memo.horizontalScrollBar()->maximum());
    QVERIFY(memo.verticalScrollBar()->value() > 0);
    QVERIFY(memo.horizontalScrollBar()->value() > 0);
    QVERIFY(memo.IsModified());

    const std::string next = text + "more";
    {
      const std::unique_ptr<Memo::TextLoad> load = memo.BeginTextLoad();
      QVERIFY(AppendInParts(*load, next, 3));
      QVERIFY(load->Commit());
    }
    QVERIFY(memo.Utf8Text() == next);
    ExpectFreshText(memo);
  }

  // A load dropped before its commit, or one that cannot get its memory,
  // leaves the old text, its undo and its caret as they were.
  void aLoadNotCommittedChangesNothing_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("dropped") << QStringLiteral("dropped");
    QTest::newRow("no room for its size") << QStringLiteral("no room");
  }

  void aLoadNotCommittedChangesNothing() {
    QFETCH(QString, how);
    Memo memo(nullptr);
    {
      const std::unique_ptr<Memo::TextLoad> load = memo.BeginTextLoad();
      QVERIFY(load->Append("old\r\ntext") && load->Commit());
    }
    memo.SendScintilla(Sci::SCI_DOCUMENTEND);
    memo.SendScintilla(Sci::SCI_REPLACESEL, "!");
    {
      const std::unique_ptr<Memo::TextLoad> load = memo.BeginTextLoad();
      if (how == QStringLiteral("dropped")) {
        QVERIFY(load->Append("new text"));
      } else {
        QVERIFY(!load->Reserve(SIZE_MAX / 2));
        QVERIFY(!load->Append("new text"));
        QVERIFY(!load->Commit());
      }
    }
    QCOMPARE(memo.Utf8Text(), std::string_view("old\r\ntext!"));
    QCOMPARE(memo.CaretPosition(), std::size_t{10});
    QVERIFY(memo.CanUndo());
    QVERIFY(memo.IsModified());
  }

  // A text that the memory left cannot hold: refused, no crash, the old text
  // kept and still editable once memory is there again.
  void aTextMemoryCannotHoldIsRefused() {
    if (fault::kUnderAsan)
      QSKIP("AddressSanitizer reserves more address space than any limit allows");
    Memo memo(nullptr);
    {
      const std::unique_ptr<Memo::TextLoad> load = memo.BeginTextLoad();
      QVERIFY(load->Append("old") && load->Commit());
    }
    const std::string piece = std::string(1022, 'a') + "\r\n";
    std::string pieces;
    for (int i = 0; i < 1024; ++i)
      pieces += piece;  // 1 MiB, handed over again and again
    rlimit old_limit{};
    QVERIFY(getrlimit(RLIMIT_AS, &old_limit) == 0);
    const rlimit cap{fault::AddressSpaceInUse() + (std::size_t{48} << 20), old_limit.rlim_max};
    QVERIFY(setrlimit(RLIMIT_AS, &cap) == 0);
    bool appended = true;
    bool committed = true;
    {
      const std::unique_ptr<Memo::TextLoad> load = memo.BeginTextLoad();
      for (int i = 0; i < 256 && appended; ++i)  // 256 MiB: more than the room left
        appended = load->Append(pieces);
      committed = load->Commit();
    }
    setrlimit(RLIMIT_AS, &old_limit);
    QVERIFY(!appended);
    QVERIFY(!committed);
    QCOMPARE(memo.Utf8Text(), std::string_view("old"));
    memo.SendScintilla(Sci::SCI_DOCUMENTEND);
    memo.SendScintilla(Sci::SCI_REPLACESEL, "!");
    QCOMPARE(memo.Utf8Text(), std::string_view("old!"));
  }
};

}  // namespace dide::ui

DIDE_GUI_TEST_MAIN(dide::ui::LargeTextTest)
#include "LargeTextTest.moc"
