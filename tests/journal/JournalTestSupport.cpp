/*
 * Applies a test's edit to an in-memory control, reports the same edit to the journal, and reads
 * journal files back so that the two can be compared. Both sides meet in UTF-8, whichever form the
 * control holds.
 */
#include "tests/journal/JournalTestSupport.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "tests/fuzz/Reference.h"

namespace dide::test {

std::string Utf8Of(std::u16string_view text) {
  const reference::Bytes bytes = reference::EncodeUtf8Form(text);
  return std::string(bytes.begin(), bytes.end());
}

std::string Utf8Of(const PlainControl& control) {
  return control.Form() == TextForm::kUtf8 ? std::string(control.Bytes()) : Utf8Of(control.Text());
}

void Edit(PlainControl& control, journal::Journal& journal, std::size_t position,
          std::size_t removed, std::string_view inserted) {
  std::string text = Utf8Of(control);
  text.replace(position, removed, inserted);
  if (control.Form() == TextForm::kUtf8) {
    control.TypeBytes(text);
  } else {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    control.Type(reference::DecodeUtf8Lenient(std::span(p, text.size()), false));
  }
  // Told after the control has the new text, with the same byte positions that were applied to it.
  journal.Edited({position, removed, std::as_bytes(std::span(inserted.data(), inserted.size()))});
}

std::string FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Throwing keeps an unreadable file from passing as an empty journal.
  if (!in)
    throw std::runtime_error("cannot read " + path.string());
  return std::string(std::istreambuf_iterator<char>(in), {});
}

journal::JournalReading ReadJournalFile(const std::filesystem::path& path) {
  const std::string bytes = FileBytes(path);
  return journal::ReadJournal(std::as_bytes(std::span(bytes.data(), bytes.size())));
}

}  // namespace dide::test
