#pragma once
// Where journals lie: beside the working file, named after it so that a user
// who sees one knows what it is. The first window's is "VUV_TEMP.TXT.unsaved";
// a window that finds that name taken uses "VUV_TEMP.TXT.unsaved.1", then .2
// and so on.

#include <cstdint>
#include <optional>
#include <string_view>

#include "sys/Path.h"

namespace dide::journal {

// Journal names are tried up to this index, no further.
inline constexpr std::uint32_t kMaxJournalIndex = 999;

// Journal `index` of the working file at `working_file`.
sys::Path JournalName(const sys::Path& working_file, std::uint32_t index);
// The index of `name`, a name in the working file's folder, when it is one of
// the working file's journal names.
std::optional<std::uint32_t> JournalIndex(std::u16string_view name,
                                          std::u16string_view working_name);

// The folder part of a path, with its trailing separator, and the name part.
std::u16string_view FolderPart(std::u16string_view path);
std::u16string_view NamePart(std::u16string_view path);

}  // namespace dide::journal
