// Journals: any bytes as a journal beside the working file. A journal is
// applied only when it begins with the mark and version 1, then holds a
// whole header record and a whole text record whose checksums hold, and
// every whole record after them is an edit that fits the text; then the
// editor shows the text after those edits, anything after the last whole
// record dropped, and the journal goes on as the window's own. Anything
// else is moved untouched to "VUV_TEMP.TXT.unsaved.bak" and the editor keeps
// its text. The oracle is a plain reading of the format, replayed with
// std::string::replace.
//
// The editor keeps its text in UTF-8 or UTF-16; the journal keeps it in
// UTF-8 either way, and the text that comes back is the journal's text read
// as a UTF-8 load reads a control's text (each ill-formed sequence U+FFFD,
// every break CR LF).
//
// Input: the first byte picks the form of the editor (UTF-8 or UTF-16) and
// whether the rest is a journal's bytes (even) or a script of edits (odd):
// the edits are journalled by the program itself, the journal is then cut at
// a place the script names and a tail of the script's bytes appended, as a
// power cut leaves it; the text that comes back is the text after the edits
// whose records are whole.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/journal/Journal.h"
#include "app/journal/Orphans.h"
#include "tests/fuzz/Check.h"
#include "tests/fuzz/Reference.h"
#include "tests/fuzz/Scratch.h"
#include "tests/support/PlainForm.h"
#include "util/Fingerprint.h"

namespace {

using dide::test::PlainForm;
using dide::test::Scratch;
using dide::test::TextForm;
namespace ref = dide::reference;

std::uint64_t Number(const std::string& bytes, std::size_t at, int size) {
  std::uint64_t value = 0;
  for (int i = 0; i < size; ++i)
    value |= std::uint64_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
  return value;
}

// The text a journal gives, or nothing when it must not be applied; `whole`
// receives the number of edit records applied.
std::optional<std::string> PlainReading(const std::string& bytes, std::size_t& whole) {
  whole = 0;
  if (bytes.size() < 12 || bytes.compare(0, 8, "DideJnl\n") != 0 || Number(bytes, 8, 4) != 1)
    return std::nullopt;
  std::size_t at = 12;
  // The records, in order, as long as they are whole and their checksums hold.
  std::vector<std::pair<char, std::string>> records;
  while (bytes.size() - at >= 17) {
    const std::uint64_t length = Number(bytes, at + 1, 8);
    if (length > bytes.size() - at - 17)
      break;
    const std::string body = bytes.substr(at, 9 + length);
    const std::uint64_t checksum = Number(bytes, at + 9 + length, 8);
    if (dide::FingerprintOf(std::as_bytes(std::span(body.data(), body.size()))) != checksum)
      break;
    records.emplace_back(body[0], body.substr(9));
    at += 17 + length;
  }
  if (records.size() < 2 || records[0].first != 'H' || records[1].first != 'T')
    return std::nullopt;
  const std::string& header = records[0].second;
  if (header.size() != 19)
    return std::nullopt;
  // The text's form: 2, UTF-8.
  if (static_cast<unsigned char>(header[0]) != 2 || static_cast<unsigned char>(header[1]) > 2)
    return std::nullopt;
  // The encoding: none (0), or UTF8, UTF7, Unicode, BigEndianUnicode, ASCII,
  // ANSI (1 to 6).
  if (static_cast<unsigned char>(header[18]) > 6)
    return std::nullopt;
  auto holds_nul = [](const std::string& bytes) { return bytes.find('\0') != std::string::npos; };
  std::string text = records[1].second;
  if (holds_nul(text))
    return std::nullopt;
  for (std::size_t i = 2; i < records.size(); ++i) {
    const std::string& edit = records[i].second;
    if (records[i].first != 'E' || edit.size() < 16)
      return std::nullopt;
    const std::uint64_t position = Number(edit, 0, 8);
    const std::uint64_t removed = Number(edit, 8, 8);
    const std::string inserted = edit.substr(16);
    if (position > text.size() || removed > text.size() - position || holds_nul(inserted)) {
      return std::nullopt;
    }
    text.replace(position, removed, inserted);
    ++whole;
  }
  return text;
}

// The control's text in UTF-8.
std::string Utf8Of(const dide::test::PlainControl& control) {
  if (control.Form() == TextForm::kUtf8)
    return std::string(control.Bytes());
  const ref::Bytes bytes = ref::EncodeUtf8Form(control.Text());
  return std::string(bytes.begin(), bytes.end());
}

ref::Bytes AsBytes(const std::string& text) {
  return ref::Bytes(text.begin(), text.end());
}

// The text a control holds after a UTF-8 load of `bytes`.
std::u16string LoadedText(const std::string& bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  return ref::NormaliseLineBreaks(ref::DecodeUtf8Lenient(std::span(p, bytes.size()), false));
}

// Puts `bytes` beside the working file as a dead window's journal and runs
// the show step's recovery, checking what the rules say of it.
void Recover(const std::string& bytes, TextForm form) {
  Scratch& scratch = Scratch::Get();
  scratch.Empty();
  scratch.Write("VUV_TEMP.TXT.unsaved", AsBytes(bytes));
  std::size_t whole = 0;
  const std::optional<std::string> expected = PlainReading(bytes, whole);

  PlainForm window(form);
  window.Memo1().Type(u"today");
  const dide::sys::Path working = scratch.PathOf("VUV_TEMP.TXT");
  {
    dide::journal::Journal journal(window.Memo1(), window.Timer1(), working);
    const auto header =
        dide::journal::RecoverOrphans(working, window.Memo1(), window.MemoT(), journal);
    FUZZ_CHECK(header.has_value() == expected.has_value());
    if (expected) {
      FUZZ_CHECK(window.Memo1().Text() == LoadedText(*expected));
      FUZZ_CHECK(scratch.Names() == std::vector<std::string>{"VUV_TEMP.TXT.unsaved"});
      // It goes on: after an edit the journal holds the editor's text.
      window.Memo1().Type(window.Memo1().Text() + u"m");
      const std::string more = "m";
      const std::string now = Utf8Of(window.Memo1());
      journal.Edited({now.size() - 1, 0, std::as_bytes(std::span(more))});
      const auto kept = scratch.Read("VUV_TEMP.TXT.unsaved");
      std::size_t edits = 0;
      FUZZ_CHECK(PlainReading(std::string(kept->begin(), kept->end()), edits) == now);
    } else {
      FUZZ_CHECK(window.Memo1().Text() == u"today");
      FUZZ_CHECK(scratch.Names() == std::vector<std::string>{"VUV_TEMP.TXT.unsaved.bak"});
      FUZZ_CHECK(scratch.Read("VUV_TEMP.TXT.unsaved.bak") == AsBytes(bytes));
    }
  }
}

// Edits made from the script's bytes, journalled; then the journal cut and
// given a tail, and recovered.
void PowerCut(const std::uint8_t* data, std::size_t size, TextForm form) {
  if (size < 3)
    return;
  const std::size_t cut_back = data[0] | (std::size_t{data[1]} << 8);
  const std::size_t tail = data[2] % 32;
  data += 3;
  size -= 3;

  Scratch& scratch = Scratch::Get();
  scratch.Empty();
  const dide::sys::Path working = scratch.PathOf("VUV_TEMP.TXT");
  std::vector<std::string> texts;  // after the whole text, then after each edit
  std::string journal_bytes;
  {
    PlainForm window(form);
    window.Memo1().Type(u"shown\r\n");
    dide::journal::Journal journal(window.Memo1(), window.Timer1(), working);
    std::string text = Utf8Of(window.Memo1());
    // Each edit: position and removed length from two bytes, then up to 7
    // letters or spaces made of the following bytes inserted.
    while (size >= 3) {
      const std::size_t position = data[0] % (text.size() + 1);
      const std::size_t removed = std::min<std::size_t>(data[1] % 4, text.size() - position);
      const std::size_t count = std::min<std::size_t>(data[2] % 8, size - 3);
      std::string inserted;
      for (std::size_t i = 0; i < count; ++i)
        inserted.push_back(data[3 + i] % 27 == 26 ? ' '
                                                  : static_cast<char>('a' + data[3 + i] % 27));
      data += 3 + count;
      size -= 3 + count;
      text.replace(position, removed, inserted);
      window.Memo1().Type(std::u16string(text.begin(), text.end()));
      journal.Edited({position, removed, std::as_bytes(std::span(inserted))});
      texts.push_back(text);
    }
    if (texts.empty())
      return;
    const auto kept = scratch.Read("VUV_TEMP.TXT.unsaved");
    FUZZ_CHECK(kept.has_value());
    journal_bytes.assign(kept->begin(), kept->end());
  }  // the window dies
  const std::size_t cut = journal_bytes.size() - std::min(cut_back, journal_bytes.size());
  std::string damaged = journal_bytes.substr(0, cut);
  damaged.append(reinterpret_cast<const char*>(data), std::min(tail, size));

  std::size_t whole = 0;
  const std::optional<std::string> expected = PlainReading(damaged, whole);
  // The first edit's text is the journal's whole text; with that record cut
  // nothing is applied and the working file (never written) is still the
  // text before every edit.
  if (expected)
    FUZZ_CHECK(*expected == texts[std::min(whole, texts.size() - 1)]);
  Recover(damaged, form);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0)
    return 0;
  const TextForm form = (data[0] & 2) ? TextForm::kUtf16 : TextForm::kUtf8;
  if (data[0] & 1) {
    PowerCut(data + 1, size - 1, form);
  } else {
    Recover(std::string(reinterpret_cast<const char*>(data + 1), size - 1), form);
  }
  return 0;
}
