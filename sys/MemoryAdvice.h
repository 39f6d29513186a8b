#pragma once
// Advice to the system about memory the program is about to fill. A load's
// text and a save's bytes are written once, from start to end, into memory
// just allocated; with the usual small pages every 4 KiB of it costs a page
// fault, which for a large file takes longer than the conversion itself.

#include <cstddef>

namespace dide::sys {

// Asks the system to back the whole large pages within [data, data + bytes)
// with large pages. To help, it must come before the memory is first
// written. Only advice: where the system has no such pages, or refuses, the
// memory is used as it is.
void AdviseLargePages(void* data, std::size_t bytes) noexcept;

}  // namespace dide::sys
