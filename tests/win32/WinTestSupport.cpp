/*
 * Helpers that the Windows tests use separately: temporary folders, whole files as bytes, the
 * expected code page and text for failure messages. Creating a folder or writing a file throws on
 * failure, because the test cannot go on without it. Reading records a test failure and returns no
 * bytes when the file cannot be opened, and removing a folder ignores errors, since it runs in a
 * destructor.
 */
#include "tests/win32/WinTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace dide::wintest {
namespace {

// Empties the folder depth first, because RemoveDirectoryW accepts only an empty one.
void RemoveTree(const std::wstring& folder) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      if (name == L"." || name == L"..")
        continue;
      const std::wstring path = folder + L"\\" + name;
      // DeleteFileW refuses a read-only file. The test for a directory below still uses the
      // attributes found before this change.
      SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(path);
      } else {
        DeleteFileW(path.c_str());
      }
    } while (FindNextFileW(search, &found));
    // An open search keeps the folder in use, so it is closed before the removal.
    FindClose(search);
  }
  RemoveDirectoryW(folder.c_str());
}

}  // namespace

namespace {

std::wstring SystemTemporaryFolder() {
  wchar_t base[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, base);
  if (length == 0 || length > MAX_PATH)
    throw std::runtime_error("no temporary folder");
  // GetTempPathW ends the path with a backslash, which the constructor below strips.
  return std::wstring(base, length);
}

}  // namespace

TempFolder::TempFolder() : TempFolder(SystemTemporaryFolder()) {}

TempFolder::TempFolder(const std::wstring& parent) {
  std::wstring prefix = parent;
  if (!prefix.empty() && prefix.back() == L'\\')
    prefix.pop_back();
  // CreateDirectoryW fails for a name that exists, so success proves the folder is new. If
  // dide-win-4120-5000 is taken, the next try uses a higher number. A parent that does not exist
  // uses up all 1000 tries and then throws.
  for (unsigned n = 0; n < 1000; ++n) {
    const std::wstring candidate = prefix + L"\\dide-win-" +
                                   std::to_wstring(GetCurrentProcessId()) + L"-" +
                                   std::to_wstring(GetTickCount() + n);
    if (CreateDirectoryW(candidate.c_str(), nullptr)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempFolder::~TempFolder() {
  RemoveTree(path_);
}

std::vector<std::wstring> TempFolder::Names() const {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((path_ + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE)
    return names;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..")
      names.push_back(name);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  // The order of a search depends on the file system; sorting lets tests compare with a fixed
  // list.
  std::sort(names.begin(), names.end());
  return names;
}

void WriteBytes(const std::wstring& path, const Bytes& bytes) {
  // Replaces what an existing file held, and shares the file with nobody while it is open.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    throw std::runtime_error("cannot create " + Narrow(path));
  DWORD written = 0;
  // An empty vector skips the write and leaves a file of length 0, with `written` still 0 as the
  // check below expects.
  const BOOL ok = bytes.empty() || WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()),
                                             &written, nullptr);
  CloseHandle(file);
  if (!ok || written != bytes.size())
    throw std::runtime_error("cannot write " + Narrow(path));
}

Bytes ReadBytes(const std::wstring& path) {
  // Sharing for writing too lets the file be read while another handle has it open for writing.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    ADD_FAILURE() << "cannot open " << Narrow(path) << " (error " << GetLastError() << ")";
    return {};
  }
  Bytes bytes;
  unsigned char chunk[65536];
  DWORD got = 0;
  while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) {
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  CloseHandle(file);
  return bytes;
}

bool Exists(const std::wstring& path) {
  // True for folders as well as files.
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

UINT ExpectedAnsiCodePage() {
  wchar_t value[16];
  const DWORD length = GetEnvironmentVariableW(L"DIDE_EXPECTED_ACP", value, 16);
  // A result of 16 or more means that the value did not fit the buffer; it is then treated as not
  // set.
  if (length == 0 || length >= 16)
    return 932;
  return static_cast<UINT>(std::wcstoul(value, nullptr, 10));
}

std::string Hex(const Bytes& bytes) {
  std::string text;
  // Room for a space, two digits and the terminating null.
  char piece[4];
  for (unsigned char b : bytes) {
    std::snprintf(piece, sizeof piece, text.empty() ? "%02X" : " %02X", b);
    text += piece;
  }
  return text;
}

std::string Narrow(const std::wstring& text) {
  // The first call only measures and the second one fills. The length is passed explicitly, so no
  // terminating null is counted: あ gives 3 bytes. Empty text gives 0 and so an empty string.
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), narrow.data(),
                      length, nullptr, nullptr);
  return narrow;
}

}  // namespace dide::wintest
