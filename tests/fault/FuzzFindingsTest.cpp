// Cases the fuzz targets found, kept as plain tests so that they run in
// every build, with or without clang.

#include <gtest/gtest.h>

#include <string>

#include "app/Unit1.h"
#include "tests/fuzz/Reference.h"
#include "tests/support/PlainForm.h"
#include "tests/unit/TempDir.h"
#include "text/Lines.h"

namespace dide::fault {
namespace {

namespace ref = reference;
using test::ReadBytes;
using test::TempDir;
using test::ToPath;
using test::WriteBytes;

// A text whose ANSI bytes begin like a mark must still come back as itself
// at the next start. Found where the ANSI code page was 932, which holds
// U+F8F3 U+F8F2 as FF FE, the UTF-16 mark: such a text is written as UTF-8
// with its mark instead. At 65001 every ANSI save begins with the UTF-8
// mark, so a leading U+FEFF or a byte-order-mark look-alike stays in ANSI
// and still reads back whole.
TEST(FuzzFindings, ATextWhoseAnsiBytesLookLikeAMarkComesBackAsItself) {
  struct Case {
    std::u16string text;
  };
  const Case cases[] = {
      {u"\uF8F3\uF8F2AB"}, {u"\uF8F2\uF8F3AB"}, {u"\uF8F3AB"}, {u"A\uF8F3\uF8F2"},
      {u"\uFEFFAB"},       {u"\uFEFF\uFEFF"},   {u"\uFFFEAB"},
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
    const TextEncoding& expected = ref::KeepsEveryCharacter(TextEncoding::ANSI(), c.text)
                                       ? TextEncoding::ANSI()
                                       : TextEncoding::UTF8();
    EXPECT_EQ(ReadBytes(dir / "VUV_TEMP.TXT"), ref::FileBytes(expected, c.text));

    test::PlainForm form;
    TForm1 next_start(form, ToPath(dir / "dide"));
    next_start.FormShow();
    EXPECT_EQ(form.Memo1().Text(), c.text);

    // The line list decides it.
    test::PlainControl control;
    control.Type(c.text);
    ASSERT_TRUE(Lines(control).SaveToFileKeepingEveryCharacter(ToPath(dir / "direct"),
                                                               TextEncoding::ANSI()));
    EXPECT_EQ(ReadBytes(dir / "direct"), ref::FileBytes(expected, c.text));
  }
}

}  // namespace
}  // namespace dide::fault
