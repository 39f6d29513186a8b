// The child that the kill test terminates: it makes one save ready, tells
// the test through the first event, saves, and tells it through the second
// that the save has run to its end.
//   kill_saver.exe WAY FOLDER WHICH READY-EVENT SAVED-EVENT
// WAY is file-service, line-list or close; WHICH the text (0 or 1); the
// events are inherited handles, given as numbers.
// Exit code: 0 saved, 1 the save failed, 2 bad arguments.

#include <cstdint>
#include <cwchar>
#include <string>

#include "sys/win32/Win32.h"
#include "tests/win32/KilledSaves.h"
#include "text/TextEncoding.h"

#include <shellapi.h>

namespace {

HANDLE HandleFrom(const wchar_t* text) {
  wchar_t* end = nullptr;
  const unsigned long long value = std::wcstoull(text, &end, 10);
  if (end == text || *end != L'\0')
    return nullptr;
  return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(value));
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv || argc != 6)
    return 2;
  dide::wintest::SaveWay way;
  const std::wstring which = argv[3];
  HANDLE ready = HandleFrom(argv[4]);
  HANDLE saved = HandleFrom(argv[5]);
  if (!dide::wintest::WayFromName(argv[1], way) || (which != L"0" && which != L"1") || !ready ||
      !saved) {
    return 2;
  }
  // The ANSI code page is fixed at start-up, as the program does.
  (void)dide::TextEncoding::ANSI();

  dide::wintest::PreparedSave save(way, argv[2], which == L"1" ? 1 : 0);
  SetEvent(ready);
  const bool ok = save.Run();
  SetEvent(saved);
  return ok ? 0 : 1;
}
