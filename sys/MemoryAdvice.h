#pragma once
// Advice to the system about the program's memory, and the one question put
// to it before a large allocation that must not fail halfway. A load's text
// and a save's bytes are written once, from start to end, into memory just
// allocated; with the usual small pages every 4 KiB of it costs a page
// fault, which for a large file takes longer than the conversion itself.
// And a text handed on part by part need not hold its memory for the parts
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

// Whether `bytes` of memory could be had now: the address space is reserved
// and given back at once. A yes is no promise, a no is certain.
bool RoomFor(std::size_t bytes) noexcept;

}  // namespace dide::sys
