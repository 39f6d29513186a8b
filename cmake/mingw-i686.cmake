# Cross build for i686 Windows with Debian's mingw-w64 compilers (the
# -posix variants, whose C++ runtime has std::thread and std::mutex).
# The C and C++ runtimes are linked statically, so the programs need nothing
# but Windows' own DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(DIDE_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER ${DIDE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${DIDE_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${DIDE_MINGW_TRIPLE}-windres)

include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)

# Every processor the program runs on has SSE2 (Windows itself requires it
# since Windows 8), so the SSE2 fast paths are compiled in, as on x86-64.
set(CMAKE_C_FLAGS_INIT "-msse2")
set(CMAKE_CXX_FLAGS_INIT "-msse2")
