#pragma once
// What the Windows suites share: a fresh folder per test on the real file
// system, bytes in and out of files, and the environment a test pass sets.

#include <string>
#include <string_view>
#include <vector>

#include "sys/win32/Win32.h"

namespace dide::wintest {

using Bytes = std::vector<unsigned char>;

// A new folder under the system's temporary folder, removed with all it
// holds (attributes cleared first) when the test ends.
class TempFolder {
 public:
  TempFolder();
  // A new folder under `parent` instead (another drive, say).
  explicit TempFolder(const std::wstring& parent);
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::wstring& Path() const { return path_; }
  std::wstring operator/(const std::wstring& name) const { return path_ + L"\\" + name; }
  // The names in the folder, sorted, "." and ".." left out.
  std::vector<std::wstring> Names() const;

 private:
  std::wstring path_;
};

void WriteBytes(const std::wstring& path, const Bytes& bytes);
// The file's bytes; fails the test (and returns nothing) when it cannot be read.
Bytes ReadBytes(const std::wstring& path);
bool Exists(const std::wstring& path);

// The code page this pass expects GetACP() to give: DIDE_EXPECTED_ACP from
// tools/test-windows, 932 when it is not set.
UINT ExpectedAnsiCodePage();

// Hex bytes for test messages: "EF BB BF".
std::string Hex(const Bytes& bytes);
std::string Narrow(const std::wstring& text);

// An EDIT control's whole text replaced with WM_SETTEXT; false when the
// control could not take it.
inline bool SetEditText(HWND edit, std::u16string_view text) {
  const std::u16string copy(text);  // NUL-terminated
  return SetWindowTextW(edit, reinterpret_cast<const wchar_t*>(copy.c_str())) != FALSE;
}

}  // namespace dide::wintest
