// Cases the fuzz targets found, kept as plain tests so that they run in
// every build, with or without clang.

#include <gtest/gtest.h>

#include <string>

#include "app/Unit1.h"
#include "tests/fuzz/PlainForm.h"
#include "tests/fuzz/Reference.h"
#include "tests/unit/TempDir.h"
#include "text/Lines.h"

namespace dide::fault {
namespace {

namespace ref = reference;
using test::ReadBytes;
using test::TempDir;
using test::ToPath;
using test::WriteBytes;

// Code page 932 holds U+F8F0..U+F8F3 exactly, as the single bytes A0, FD, FE
// and FF. Written in it, a text that begins with U+F8F3 U+F8F2 or U+F8F2
// U+F8F3 gives a file that begins like a UTF-16 mark and came back at the
// next start as UTF-16: another text. Such a text is written as UTF-8 with
// its mark instead; one that begins otherwise stays in the code page.
TEST(FuzzFindings, ATextWhoseAnsiBytesLookLikeAMarkIsWrittenAsUtf8) {
  struct Case {
    std::u16string text;
    bool as_utf8;
  };
  const Case cases[] = {
      {u"\uF8F3\uF8F2AB", true},  // FF FE 41 42
      {u"\uF8F2\uF8F3AB", true},  // FE FF 41 42
      {u"\uF8F3AB", false},       // FF 41 42
      {u"A\uF8F3\uF8F2", false},  // 41 FF FE
      {u"\uF8F0\uF8F1x", false},  // A0 FD 78
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ref::EncodeUtf8(c.text).size());
    TempDir dir;
    // Read as UTF-16 (the editor holds the text whole), closed unchanged.
    WriteBytes(dir / "VUV_TEMP.TXT", ref::FileBytes(TextEncoding::Unicode(), c.text));
    {
      test::PlainForm form;
      TForm1 form1(form, ToPath(dir / "dide"));
      form1.FormShow();
      ASSERT_EQ(form.Memo1().Text(), c.text);
      form1.FormClose();
    }
    const TextEncoding& expected = c.as_utf8 ? TextEncoding::UTF8() : TextEncoding::ANSI();
    EXPECT_EQ(ReadBytes(dir / "VUV_TEMP.TXT"), ref::FileBytes(expected, c.text));

    test::PlainForm form;
    TForm1 next_start(form, ToPath(dir / "dide"));
    next_start.FormShow();
    EXPECT_EQ(form.Memo1().Text(), c.text);

    // The line list decides it.
    test::PlainControl control;
    control.Type(c.text);
    const TextEncoding* used = nullptr;
    ASSERT_TRUE(Lines(control).SaveToFileKeepingEveryCharacter(ToPath(dir / "direct"),
                                                               TextEncoding::ANSI(), &used));
    EXPECT_EQ(used, &expected);
  }
}

}  // namespace
}  // namespace dide::fault
