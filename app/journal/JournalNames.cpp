/*
 * Builds journal names from the working file's path and recognises them again, so the writing and
 * parsing halves must change together.
 */
#include "app/journal/JournalNames.h"

#include "util/MyFunc.h"

namespace dide::journal {
namespace {

constexpr std::u16string_view kSuffix = u".unsaved";

}  // namespace

sys::Path JournalName(const sys::Path& working_file, std::uint32_t index) {
  sys::Path name = working_file;
  name += kSuffix;
  // Index 0 has no number: "a.txt" gives "a.txt.unsaved", and index 2 gives "a.txt.unsaved.2".
  if (index > 0) {
    name += u'.';
    name += IntToText(static_cast<std::int32_t>(index));
  }
  return name;
}

std::optional<std::uint32_t> JournalIndex(std::u16string_view name,
                                          std::u16string_view working_name) {
  if (!name.starts_with(working_name))
    return std::nullopt;
  name.remove_prefix(working_name.size());
  if (!name.starts_with(kSuffix))
    return std::nullopt;
  name.remove_prefix(kSuffix.size());
  if (name.empty())
    return 0;
  // ".N", N from 1 without leading zeros, as JournalName writes it.
  if (name.size() < 2 || name.size() > 4 || name[0] != u'.' || name[1] == u'0')
    return std::nullopt;
  std::uint32_t index = 0;
  for (const char16_t c : name.substr(1)) {
    if (c < u'0' || c > u'9')
      return std::nullopt;
    index = index * 10 + static_cast<std::uint32_t>(c - u'0');
  }
  return index;
}

std::u16string_view FolderPart(std::u16string_view path) {
  // Searches from the end for the last delimiter; without one the folder is empty and NamePart
  // returns the whole path. Both results are views into `path`.
  for (std::size_t i = path.size(); i > 0; --i) {
    if (sys::IsPathDelimiter(path[i - 1]))
      return path.substr(0, i);
  }
  return {};
}

std::u16string_view NamePart(std::u16string_view path) {
  return path.substr(FolderPart(path).size());
}

}  // namespace dide::journal
