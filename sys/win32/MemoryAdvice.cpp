#include "sys/MemoryAdvice.h"

#include "sys/win32/Win32.h"

namespace dide::sys {

// Windows gives large pages only to a process holding the "lock pages in
// memory" privilege, through memory of their own (VirtualAlloc with
// MEM_LARGE_PAGES), never to memory already allocated: nothing to advise.
void AdviseLargePages(void*, std::size_t) noexcept {}

// The heap's pages cannot be reset one by one (MEM_RESET wants memory
// VirtualAlloc gave), and the Windows build hands no text on in parts.
void ReleasePages(void*, std::size_t) noexcept {}

bool RoomFor(std::size_t bytes) noexcept {
  if (bytes == 0)
    return true;
  void* room = VirtualAlloc(nullptr, bytes, MEM_RESERVE, PAGE_NOACCESS);
  if (room == nullptr)
    return false;
  VirtualFree(room, 0, MEM_RELEASE);
  return true;
}

}  // namespace dide::sys
