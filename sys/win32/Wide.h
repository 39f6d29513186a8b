#pragma once
// The program's texts are UTF-16 code units in char16_t; the wide Win32 API
// takes the same code units as wchar_t, which is 16 bits wide on Windows.

#include <string>

#include "sys/win32/Win32.h"

namespace dide::sys {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows' wchar_t holds UTF-16 code units");

inline const wchar_t* AsWide(const std::u16string& text) {
  return reinterpret_cast<const wchar_t*>(text.c_str());
}
inline wchar_t* AsWide(char16_t* text) {
  return reinterpret_cast<wchar_t*>(text);
}
inline const wchar_t* AsWide(const char16_t* text) {
  return reinterpret_cast<const wchar_t*>(text);
}
inline const char16_t* FromWide(const wchar_t* text) {
  return reinterpret_cast<const char16_t*>(text);
}

}  // namespace dide::sys
