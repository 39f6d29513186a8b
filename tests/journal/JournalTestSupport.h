#pragma once
// What the journal tests share: an editor on the plain in-memory form whose
// edits, made by the test, are told to a journal as the Linux editor tells
// them, and the reading of a journal file back.

#include <cstdint>
#include <filesystem>
#include <string>

#include "app/journal/Journal.h"
#include "app/journal/JournalFormat.h"
#include "tests/support/PlainForm.h"

namespace dide::test {

// The control's text in UTF-8, as the journal keeps it.
std::string Utf8Of(const PlainControl& control);
// `text` in UTF-8.
std::string Utf8Of(std::u16string_view text);
// Makes the edit in `control` (UTF-8 byte positions) and tells `journal`.
void Edit(PlainControl& control, journal::Journal& journal, std::size_t position,
          std::size_t removed, std::string_view inserted);

std::string FileBytes(const std::filesystem::path& path);
journal::JournalReading ReadJournalFile(const std::filesystem::path& path);

}  // namespace dide::test
