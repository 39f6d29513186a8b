#include "sys/MemoryAdvice.h"

namespace dide::sys {

// Windows gives large pages only to a process holding the "lock pages in
// memory" privilege, through memory of their own (VirtualAlloc with
// MEM_LARGE_PAGES), never to memory already allocated: nothing to advise.
void AdviseLargePages(void*, std::size_t) noexcept {}

// The heap's pages cannot be reset one by one (MEM_RESET wants memory
// VirtualAlloc gave), and the Windows build hands no text on in parts.
void ReleasePages(void*, std::size_t) noexcept {}

}  // namespace dide::sys
