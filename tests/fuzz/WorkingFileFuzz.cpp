// The working file through a whole run: any bytes as "VUV_TEMP.TXT" are
// shown as the model reads them, with the label of their encoding, and the
// close writes what the rules say. A load that did not bring the whole file
// into the editor (or a UTF-16 file with a lone surrogate, which no save can
// write back), closed unchanged, leaves the file as it was; edited, the old
// file is kept as "VUV_TEMP.TXT.bak" first. A complete load closed
// unchanged, and every edit, writes the editor's text in UTF-8 with its mark
// when the file was read as UTF-8, else in the ANSI code page when that holds
// it exactly, else in UTF-8 with its mark, a file read as ANSI then kept as
// "VUV_TEMP.TXT.bak" first; and the next start shows that text again (a lone
// surrogate as U+FFFD).
//
// All of it holds for an editor that keeps its text in UTF-16 (the Windows
// build) and for one that keeps it in UTF-8 (the Linux build): the same
// file gives the same text and the same bytes written. In UTF-8 the user can
// also leave part of a character by deleting the rest of it byte by byte;
// what is left is read as the reference reads it (each maximal ill-formed
// subpart a U+FFFD, a character lost).
//
// Input: the first byte is what the user does between show and close (see
// Edit), the rest is the file.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/Unit1.h"
#include "tests/fuzz/Check.h"
#include "tests/fuzz/Reference.h"
#include "tests/fuzz/Scratch.h"
#include "tests/support/PlainForm.h"

namespace {

namespace ref = dide::reference;
using dide::test::PlainForm;
using dide::test::Scratch;
using dide::test::TextForm;
using Names = std::vector<std::string>;

std::u16string Edit(std::uint8_t action, const std::u16string& shown) {
  switch (action % 8) {
    case 1:
      return shown + u"\uFF41\u7DE8\u96C6";  // full-width a and two kanji: Japanese, as typed
    case 2:
      return shown + u"\U0001F600";  // above U+FFFF: in no legacy code page
    case 3:
      return u"new\r\ntext";
    case 4:
      return std::u16string(shown);  // typed and undone: the same text
    case 5:
      return std::u16string();
    case 6:
      return shown + u"\r\n" + char16_t{0xDC00};  // a lone surrogate
    default:
      return shown;  // closed as shown
  }
}

std::u16string WithoutLoneSurrogates(const std::u16string& text) {
  std::u16string result;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool high = text[i] >= 0xD800 && text[i] <= 0xDBFF;
    const bool low = text[i] >= 0xDC00 && text[i] <= 0xDFFF;
    if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      result += text.substr(i, 2);
      ++i;
    } else {
      result.push_back(high || low ? u'\uFFFD' : text[i]);
    }
  }
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  (void)dide::TextEncoding::ANSI();
  (void)Scratch::Get();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0)
    return 0;
  const Scratch& scratch = Scratch::Get();
  const std::uint8_t action = data[0];
  const ref::Bytes file(data + 1, data + size);
  const dide::sys::Path executable = scratch.PathOf("dide");

  const ref::Loaded loaded = ref::Load(file);
  const bool utf16 = loaded.encoding == &dide::TextEncoding::Unicode() ||
                     loaded.encoding == &dide::TextEncoding::BigEndianUnicode();
  const bool shown_whole =
      loaded.complete && !(utf16 && WithoutLoneSurrogates(loaded.text) != loaded.text);
  for (const TextForm text_form : {TextForm::kUtf16, TextForm::kUtf8}) {
    scratch.Empty();
    scratch.Write("VUV_TEMP.TXT", file);
    std::u16string final_text;
    // Whether the user changed the text, as the editor itself tells it: in
    // UTF-8 by its bytes, so that a byte deleted from a character shown byte
    // by byte counts as an edit even where its UTF-16 view reads the same.
    bool untouched = false;
    // The ANSI code page cannot hold the text as it is (in UTF-8 also: the
    // editor holds bytes that are not UTF-8).
    bool not_ansi = false;
    {
      PlainForm form(text_form);
      dide::TForm1 form1(form, executable);
      form1.FormShow();
      FUZZ_CHECK(form.Memo1().Text() == loaded.text);
      FUZZ_CHECK(form.StatusBar1().SimpleText() == ref::Label(*loaded.encoding));
      const std::string shown_bytes(form.Memo1().Bytes());
      form.Memo1().Type(Edit(action, loaded.text));
      const std::string_view typed = form.Memo1().Bytes();
      if (text_form == TextForm::kUtf8 && action % 8 == 7 && !typed.empty() &&
          static_cast<unsigned char>(typed.back()) >= 0x80) {
        // The last byte of a character that the editor shows byte by byte.
        form.Memo1().TypeBytes(std::string(typed.substr(0, typed.size() - 1)));
      }
      final_text = form.Memo1().Text();
      untouched = text_form == TextForm::kUtf8 ? form.Memo1().Bytes() == shown_bytes
                                               : final_text == loaded.text;
      const ref::Bytes form_bytes = ref::EncodeUtf8Form(final_text);
      not_ansi = !ref::KeepsEveryCharacter(dide::TextEncoding::ANSI(), final_text) ||
                 (text_form == TextForm::kUtf8 &&
                  std::string(form_bytes.begin(), form_bytes.end()) != form.Memo1().Bytes());
      form1.FormClose();
    }

    const ref::Bytes written = ref::WorkingFileFor(loaded.encoding, final_text);
    if (!shown_whole && untouched) {
      FUZZ_CHECK(scratch.Read("VUV_TEMP.TXT") == file);
      FUZZ_CHECK(scratch.Names() == (Names{"VUV_TEMP.TXT", "dide.dat"}));
      continue;
    }
    FUZZ_CHECK(scratch.Read("VUV_TEMP.TXT") == written);
    const bool kept = !shown_whole || (*loaded.encoding == dide::TextEncoding::ANSI() && not_ansi);
    if (!kept) {
      FUZZ_CHECK(scratch.Names() == (Names{"VUV_TEMP.TXT", "dide.dat"}));
    } else {
      FUZZ_CHECK(scratch.Read("VUV_TEMP.TXT.bak") == file);
      FUZZ_CHECK(scratch.Names() == (Names{"VUV_TEMP.TXT", "VUV_TEMP.TXT.bak", "dide.dat"}));
    }

    // No character of what was written is lost on the way back.
    PlainForm again(text_form);
    dide::TForm1 next_start(again, executable);
    next_start.FormShow();
    FUZZ_CHECK(again.Memo1().Text() == WithoutLoneSurrogates(final_text));
  }
  return 0;
}
