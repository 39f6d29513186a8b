// A text of many megabytes handed to the editor in pieces of UTF-8 that end
// anywhere (inside a CR LF pair, inside a character, inside a very long
// line): the editor must hold exactly the bytes given, show the old text
// until the new one is committed, keep it when the load is dropped or fails,
// and afterwards be as after any new text: caret and view at the start,
// nothing to undo, not modified, editing and undo working.

#include <sys/resource.h>
#include <QScrollBar>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <string_view>

#include "tests/fault/AddressSpace.h"
#include "tests/fault/Sanitizers.h"
#include "tests/gui/GuiTest.h"
#include "tests/gui/WindowParts.h"
#include "text/Lines.h"
#include "text/Utf8FormLoad.h"
#include "ui/qt/Memo.h"
#include "ui/qt/ScintillaTextControl.h"

namespace dide::ui {
namespace {

using namespace ::dide::test;  // the window's parts (WindowParts.h)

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
  QCOMPARE(CaretOf(memo), std::size_t{0});
  QCOMPARE(AnchorOf(memo), std::size_t{0});
  QCOMPARE(memo.SendScintilla(Sci::SCI_GETFIRSTVISIBLELINE), 0l);
  QCOMPARE(memo.SendScintilla(Sci::SCI_GETXOFFSET), 0l);
  QCOMPARE(memo.verticalScrollBar()->value(), 0);
  QCOMPARE(memo.horizontalScrollBar()->value(), 0);
  QVERIFY(!IsModified(memo));
  QVERIFY(!CanUndo(memo));
  QCOMPARE(memo.SendScintilla(Sci::SCI_CANREDO), 0l);
}

// A figure of /proc/self/status in bytes ("VmRSS", "VmHWM"), 0 if unknown.
std::size_t StatusFigure(const char* name) {
  std::ifstream status("/proc/self/status");
  std::string word;
  std::size_t kib = 0;
  while (status >> word) {
    if (word == std::string(name) + ":" && status >> kib)
      return kib << 10;
  }
  return 0;
}

// The peak of resident memory starts again from what is resident now.
bool ResetPeakMemory() {
  std::FILE* clear = std::fopen("/proc/self/clear_refs", "w");
  if (!clear)
    return false;
  const bool reset = std::fputs("5", clear) >= 0;
  return std::fclose(clear) == 0 && reset;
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
    QCOMPARE(LinesOf(memo), LinesIn(text));
    ExpectFreshText(memo);
    // Style bytes only where a very long line is drawn in runs.
    QCOMPARE(memo.SendScintilla(Sci::SCI_GETDOCUMENTOPTIONS) & Sci::SC_DOCUMENTOPTION_STYLES_NONE,
             huge_line ? 0l : long{Sci::SC_DOCUMENTOPTION_STYLES_NONE});

    // Edited afterwards, the text takes the edit and can undo it.
    memo.SendScintilla(Sci::SCI_DOCUMENTEND);
    memo.SendScintilla(Sci::SCI_REPLACESEL, "typed");
    QVERIFY(IsModified(memo));
    QVERIFY(CanUndo(memo));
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
    QVERIFY(IsModified(memo));

    const std::string next = text + "more";
    {
      const std::unique_ptr<Memo::TextLoad> load = memo.BeginTextLoad();
      QVERIFY(AppendInParts(*load, next, 3));
      QVERIFY(load->Commit());
    }
    QVERIFY(memo.Utf8Text() == next);
    ExpectFreshText(memo);
  }

  // A file of 64 MiB with LF breaks, through the program's load into the
  // editor: its text arrives with CR LF breaks, the editor is as after any
  // new text, and the load's peak of memory is the editor's own.
  void aBigFileLoadsThroughTheLineListAtTheEditorsOwnPeak() {
    if (fault::kUnderAsan)
      QSKIP("the sanitizer's shadow memory makes the peak meaningless");
    constexpr std::size_t kBlock = std::size_t{1} << 20;
    constexpr int kBlocks = 64;
    std::string block;
    while (block.size() < kBlock)
      block += "日本語のテキスト and English text\n";
    block.resize(block.rfind('\n') + 1);
    std::string expected_block;
    for (const char c : block)
      expected_block += c == '\n' ? std::string("\r\n") : std::string(1, c);
    test::TempDir dir;
    {
      std::ofstream file(dir / "big.txt", std::ios::binary);
      file << "\xEF\xBB\xBF";
      for (int i = 0; i < kBlocks; ++i)
        file << block;
    }
    const std::size_t file_size = 3 + kBlocks * block.size();

    // What the editor itself needs at most to take the same text, handed to
    // it directly, in the same pieces.
    std::size_t editor_growth = 0;
    {
      std::string all;
      for (int i = 0; i < kBlocks; ++i)
        all += expected_block;
      Memo direct(nullptr);
      if (!ResetPeakMemory())
        QSKIP("the peak of resident memory cannot be reset here");
      const std::size_t before = StatusFigure("VmRSS");
      const std::unique_ptr<Memo::TextLoad> load = direct.BeginTextLoad();
      QVERIFY(load->Reserve(all.size()));
      for (std::size_t at = 0; at < all.size(); at += kLoadPieceBytes)
        QVERIFY(load->Append(std::string_view(all).substr(at, kLoadPieceBytes)));
      QVERIFY(load->Commit());
      editor_growth = StatusFigure("VmHWM") - before;
    }

    Memo memo(nullptr);
    ScintillaTextControl control(memo);
    Lines lines(control);
    QVERIFY(lines.Add(u"old text") == 0);
    QVERIFY(ResetPeakMemory());
    const std::size_t before = StatusFigure("VmRSS");
    LoadReport report;
    QVERIFY(lines.LoadFromFile(test::ToPath(dir / "big.txt"), &report).IsOk());
    const std::size_t peak = StatusFigure("VmHWM");
    QVERIFY(report.complete);

    const std::string_view text = memo.Utf8Text();
    QCOMPARE(text.size(), kBlocks * expected_block.size());
    for (int i = 0; i < kBlocks; ++i)
      QVERIFY(text.substr(i * expected_block.size(), expected_block.size()) == expected_block);
    ExpectFreshText(memo);
    // No more than the editor itself needs, and that the text once: the
    // file is read in pieces into one small buffer, and the document is made
    // large enough at once.
    const std::size_t growth = peak - before;
    qInfo("peak growth %.1f MiB for a file of %.1f MiB; the editor alone %.1f MiB",
          growth / 1048576.0, file_size / 1048576.0, editor_growth / 1048576.0);
    QVERIFY2(growth < editor_growth + file_size / 16,
             qPrintable(QStringLiteral("peak grew by %1 bytes").arg(growth)));
    QVERIFY2(growth < text.size() + file_size / 8,
             qPrintable(QStringLiteral("peak grew by %1 bytes").arg(growth)));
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
    QCOMPARE(CaretOf(memo), std::size_t{10});
    QVERIFY(CanUndo(memo));
    QVERIFY(IsModified(memo));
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
