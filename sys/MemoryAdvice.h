#pragma once
// Advice to the system about the program's memory. A load's file bytes and
// its text are written once, from start to end, into memory just allocated;
// with the usual small pages every 4 KiB of it costs a page fault. And a
// text handed on part by part need not hold its memory for the parts
// already handed on.

#include <cstddef>

namespace dide::sys {

// Asks the system to back the whole large pages within [data, data + bytes)
// with large pages. To help, it must come before the memory is first
// written. Only advice: where the system has no such pages, or refuses, the
// memory is used as it is.
void AdviseLargePages(void* data, std::size_t bytes) noexcept;

// Tells the system that the whole pages within [data, data + bytes) are not
// read again before they are written: it may take them back at once (on
// Linux they then read as zeros). The memory stays the program's. Only
// advice: where the system does not take it, nothing changes.
void ReleasePages(void* data, std::size_t bytes) noexcept;

}  // namespace dide::sys
