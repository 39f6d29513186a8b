#include "sys/AnsiCodePage.h"

#include <climits>
#include <new>
#include <system_error>

#include "sys/win32/Wide.h"

namespace dide::sys {
namespace {

// The conversion functions count in int. A text above that is far beyond
// what the editor holds, so it is treated like a text memory cannot hold.
int CheckedLength(std::size_t size) {
  if (size > static_cast<std::size_t>(INT_MAX))
    throw std::bad_alloc();
  return static_cast<int>(size);
}

[[noreturn]] void ThrowLastError() {
  const DWORD error = GetLastError();
  if (error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_OUTOFMEMORY)
    throw std::bad_alloc();
  throw std::system_error(static_cast<int>(error), std::system_category(), "code page conversion");
}

bool IsUtf8(UINT code_page) {
  return code_page == CP_UTF8;
}

}  // namespace

std::uint32_t AnsiCodePage() {
  static const std::uint32_t code_page = GetACP();
  return code_page;
}

AnsiText AnsiToText(std::span<const std::byte> bytes) {
  AnsiText result;
  if (bytes.empty())
    return result;
  const UINT code_page = AnsiCodePage();
  const char* in = reinterpret_cast<const char*>(bytes.data());
  const int in_length = CheckedLength(bytes.size());

  // First the strict conversion, which refuses bytes the code page does not
  // define; where it does, the ordinary one gives the code page's
  // substitutes. Either way the length is measured before the text is made.
  DWORD flags = MB_ERR_INVALID_CHARS;
  int length = MultiByteToWideChar(code_page, flags, in, in_length, nullptr, 0);
  if (length == 0) {
    if (GetLastError() != ERROR_NO_UNICODE_TRANSLATION)
      ThrowLastError();
    result.exact = false;
    flags = 0;
    length = MultiByteToWideChar(code_page, flags, in, in_length, nullptr, 0);
    if (length == 0)
      ThrowLastError();
  }
  result.text.resize(static_cast<std::size_t>(length));
  if (MultiByteToWideChar(code_page, flags, in, in_length, AsWide(result.text.data()), length) !=
      length) {
    ThrowLastError();
  }
  return result;
}

AnsiBytes TextToAnsi(std::u16string_view text) {
  AnsiBytes result;
  if (text.empty())
    return result;
  const UINT code_page = AnsiCodePage();
  const wchar_t* in = AsWide(text.data());
  const int in_length = CheckedLength(text.size());

  // The exact conversion first: no best fit, and it tells whether the
  // default character was needed. Where every character has its own bytes,
  // those bytes are also what the best-fit conversion writes, so one
  // conversion does. UTF-8 takes neither flag; there only a lone surrogate
  // is inexact, which WC_ERR_INVALID_CHARS finds.
  DWORD flags = 0;
  BOOL used_default = FALSE;
  BOOL* used_default_out = nullptr;
  if (IsUtf8(code_page)) {
    flags = WC_ERR_INVALID_CHARS;
  } else {
    flags = WC_NO_BEST_FIT_CHARS;
    used_default_out = &used_default;
  }
  auto convert = [&](char* out, int out_length) {
    used_default = FALSE;
    const int written = WideCharToMultiByte(code_page, flags, in, in_length, out, out_length,
                                            nullptr, used_default_out);
    if (written == 0 && GetLastError() != ERROR_NO_UNICODE_TRANSLATION)
      ThrowLastError();
    return written;
  };
  int length = convert(nullptr, 0);
  if (length != 0 && !used_default) {
    result.bytes = ByteBuffer(static_cast<std::size_t>(length));
    if (convert(reinterpret_cast<char*>(result.bytes.Data()), length) == length && !used_default) {
      return result;
    }
  }
  // Not exact: the bytes are the best-fit substitutes and "?" that Windows
  // writes.
  result.exact = false;
  flags = 0;
  used_default_out = nullptr;
  length = convert(nullptr, 0);
  if (length == 0)
    ThrowLastError();
  result.bytes = ByteBuffer(static_cast<std::size_t>(length));
  if (convert(reinterpret_cast<char*>(result.bytes.Data()), length) != length)
    ThrowLastError();
  return result;
}

}  // namespace dide::sys
