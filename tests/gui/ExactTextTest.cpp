// Files whose text the editor must hold exactly, loaded through the line
// list into the real Scintilla editor and saved again: the characters other
// editors take for line breaks or refuse (U+2028, U+2029, U+0085, U+FDD0,
// U+FDD1), lone surrogates from UTF-16 files and pairs, texts cut at U+0000,
// every form of line break, every encoding. The editor holds the text in its
// UTF-8 form, shows it as the file's text, and the save writes the bytes the
// Windows build writes for that text (the plain references say which).

#include <QKeyEvent>
#include <QTest>

#include <span>
#include <string>

#include "tests/fuzz/Reference.h"
#include "tests/gui/GuiTest.h"
#include "tests/gui/WindowParts.h"
#include "text/Lines.h"
#include "ui/qt/Memo.h"
#include "ui/qt/ScintillaTextControl.h"

namespace dide::ui {
namespace {

using namespace ::dide::test;  // the window's parts (WindowParts.h)

namespace ref = reference;
using test::Bytes;
using test::Hex;
using test::HexOf;

const TextEncoding& SaveEncoding(const TextEncoding& recorded) {
  // As the close chooses it.
  return recorded == TextEncoding::UTF8() ? TextEncoding::UTF8() : TextEncoding::ANSI();
}

int BreaksIn(std::u16string_view text) {
  int breaks = 0;
  for (std::size_t at = text.find(u"\r\n"); at != text.npos; at = text.find(u"\r\n", at + 2))
    ++breaks;
  return breaks;
}

}  // namespace

class ExactTextTest : public QObject {
  Q_OBJECT

 private slots:
  void theEditorHoldsTheFilesTextExactly_data() {
    QTest::addColumn<QString>("file");  // hex
    QTest::newRow("U+2028 U+2029 U+0085 in UTF-8")
        << QStringLiteral("EF BB BF 61 E2 80 A8 62 E2 80 A9 63 C2 85 64");
    QTest::newRow("U+FDD0 U+FDD1 in UTF-8") << QStringLiteral("EF BB BF EF B7 90 78 EF B7 91");
    QTest::newRow("the same in UTF-16 LE") << QStringLiteral("FF FE 28 20 29 20 85 00 D0 FD D1 FD");
    QTest::newRow("lone surrogates in UTF-16 LE")
        << QStringLiteral("FF FE 00 D8 61 00 FF DF 0D 00 0A 00 00 DC");
    QTest::newRow("lone surrogates in UTF-16 BE") << QStringLiteral("FE FF DB FF 00 78 DC 00");
    QTest::newRow("a pair and a reversed pair in UTF-16 LE")
        << QStringLiteral("FF FE 3D D8 00 DE 00 DC 00 D8");
    QTest::newRow("a pair in UTF-8") << QStringLiteral("EF BB BF F0 9F 98 80");
    QTest::newRow("cut at U+0000 in UTF-8") << QStringLiteral("EF BB BF 61 00 62");
    QTest::newRow("cut at U+0000 in UTF-16 BE") << QStringLiteral("FE FF 00 61 00 00 00 62");
    QTest::newRow("lone CR, lone LF, LF CR, CR CR LF")
        << QStringLiteral("EF BB BF 61 0D 62 0A 63 0A 0D 64 0D 0D 0A 65 0D");
    QTest::newRow("breaks in UTF-16 BE") << QStringLiteral("FE FF 00 0D 00 61 00 0A");
    QTest::newRow("ill-formed UTF-8 behind its mark") << QStringLiteral("EF BB BF 61 C0 80");
    QTest::newRow("no mark: ASCII") << QStringLiteral("61 0D 0A 62");
    QTest::newRow("UTF-16 with an odd last byte") << QStringLiteral("FF FE 61 00 62");
    QTest::newRow("mark only") << QStringLiteral("EF BB BF");
    QTest::newRow("empty") << QString();
  }

  void theEditorHoldsTheFilesTextExactly() {
    QFETCH(QString, file);
    const Bytes bytes = Hex(file.toStdString());
    const ref::Loaded loaded = ref::Load(bytes);
    test::TempDir dir;
    test::WriteBytes(dir / "in.txt", bytes);

    Memo memo(nullptr);
    ScintillaTextControl control(memo);
    Lines lines(control);
    LoadReport report;
    QVERIFY(lines.LoadFromFile(test::ToPath(dir / "in.txt"), &report).IsOk());
    QCOMPARE(lines.Encoding(), loaded.encoding);
    QCOMPARE(report.complete, loaded.complete);
    QCOMPARE(HexOf(Bytes(memo.Utf8Text().begin(), memo.Utf8Text().end())),
             HexOf(ref::EncodeUtf8Form(loaded.text)));
    QCOMPARE(test::Q(test::TextOf(memo)), test::Q(loaded.text));
    // Only CR LF breaks a line: the separators are characters of a line.
    QCOMPARE(LinesOf(memo), BreaksIn(loaded.text) + 1);
    QCOMPARE(CaretOf(memo), std::size_t{0});
    QVERIFY(!CanUndo(memo));
    QVERIFY(!IsModified(memo));

    QVERIFY(lines
                .SaveToFileKeepingEveryCharacter(test::ToPath(dir / "out.txt"),
                                                 SaveEncoding(*loaded.encoding))
                .IsOk());
    QCOMPARE(HexOf(test::ReadBytes(dir / "out.txt")),
             HexOf(ref::WorkingFileFor(loaded.encoding, loaded.text)));
  }

  // The editor shows each byte of a lone surrogate's generalised form as a
  // character of its own, so Backspace can leave part of it. What is left is
  // one U+FFFD for each maximal ill-formed subpart, and a character lost: the
  // save writes UTF-8 with its mark, never the stray bytes.
  void partOfALoneSurrogateLeftByBackspaceIsSavedAsReplacement() {
    test::TempDir dir;
    test::WriteBytes(dir / "in.txt", Hex("FF FE 61 00 00 D8"));  // "a" and a lone U+D800
    Memo memo(nullptr);
    ScintillaTextControl control(memo);
    Lines lines(control);
    QVERIFY(lines.LoadFromFile(test::ToPath(dir / "in.txt")).IsOk());
    QCOMPARE(memo.Utf8Text(), std::string_view("a\xED\xA0\x80"));
    memo.SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
    QKeyEvent backspace(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QApplication::sendEvent(&memo, &backspace);
    const std::string_view left = memo.Utf8Text();
    QVERIFY(left.size() > 1 && left.size() < 4);  // part of it is gone
    const auto* p = reinterpret_cast<const unsigned char*>(left.data());
    const std::u16string shown = ref::DecodeUtf8Lenient(std::span(p, left.size()), true);
    QCOMPARE(test::Q(test::TextOf(memo)), test::Q(shown));

    QVERIFY(
        lines.SaveToFileKeepingEveryCharacter(test::ToPath(dir / "out.txt"), TextEncoding::ANSI())
            .IsOk());
    QCOMPARE(HexOf(test::ReadBytes(dir / "out.txt")),
             HexOf(ref::FileBytes(TextEncoding::UTF8(), shown)));
  }
};

}  // namespace dide::ui

DIDE_GUI_TEST_MAIN(dide::ui::ExactTextTest)
#include "ExactTextTest.moc"
