#pragma once
// The journal's bytes. A journal begins with a mark and its format version,
// then holds records, each its kind, its length, its payload and an XXH3
// checksum of the three: first the header (the text's form, UTF-8; what the
// working file was at the show step; the recorded encoding), then the whole
// text, then one record per edit. All numbers are little-endian.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "app/FileOnDisk.h"
#include "sys/SafeSave.h"
#include "sys/Status.h"
#include "text/TextControl.h"
#include "text/TextEncoding.h"

namespace dide::journal {

inline constexpr std::uint32_t kVersion = 1;

struct JournalHeader {
  // Empty when the show step did not hold the working file whole.
  std::optional<FileOnDisk> shown_file;
  // The encoding the working file was read in; null when none was recorded.
  const TextEncoding* encoding = nullptr;
};

// One change of the text, counted in its UTF-8 bytes: `removed` bytes from
// `position` on gave way to `inserted`.
struct TextEdit {
  std::uint64_t position = 0;
  std::uint64_t removed = 0;
  std::span<const std::byte> inserted;
};

// The mark, the version, the header and the whole `text` (the control's own
// bytes), made into `sink`.
sys::Status MakeJournalStart(sys::ByteSink& sink, const JournalHeader& header,
                             std::span<const std::byte> text);

// The record of `edit`, into `record` (its old content replaced).
void MakeEditRecord(const TextEdit& edit, std::string& record);

// What a journal's bytes give.
struct JournalReading {
  // False when the bytes are no journal this program can apply: another
  // mark or version, a header or a whole text that is missing, cut or fails
  // its checksum, an edit that does not fit the text, a U+0000 (which no
  // control's text holds).
  bool usable = false;
  JournalHeader header;
  // The whole text after every whole edit record, in UTF-8.
  std::string text;
  // The length of the whole records; anything after them (a write the
  // machine did not finish) is dropped.
  std::uint64_t whole_size = 0;
  std::uint64_t edits = 0;
};

// Throws std::bad_alloc when the text does not fit in memory.
JournalReading ReadJournal(std::span<const std::byte> bytes);

}  // namespace dide::journal
