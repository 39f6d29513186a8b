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

static_assert(kUtf8CodePage == CP_UTF8);

bool IsUtf8(UINT code_page) {
  return code_page == kUtf8CodePage;
}

}  // namespace

std::uint32_t AnsiCodePage() {
  static const std::uint32_t code_page = GetACP();
  return code_page;
}

AnsiText AnsiToText(std::uint32_t code_page, std::span<const std::byte> bytes) {
  AnsiText result;
  if (bytes.empty())
    return result;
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

namespace {

// The bytes of a text in a code page, in two passes: making the encoder
// measures them, Write writes them and tells whether they are exact.
class AnsiEncoder {
 public:
  AnsiEncoder(std::uint32_t code_page, std::u16string_view text);

  std::size_t Size() const { return size_; }
  // Writes the Size() bytes to `out`, which must hold as many; false when a
  // character had no exact mapping.
  bool Write(std::byte* out) const;

 private:
  std::uint32_t code_page_;
  std::u16string_view text_;
  std::size_t size_ = 0;
  bool exact_ = true;  // where measuring tells
};

// The exact conversion takes no best fit, and it tells whether the default
// character was needed. UTF-8 takes neither flag; there only a lone
// surrogate is inexact, which WC_ERR_INVALID_CHARS finds.
int ConvertToAnsi(UINT code_page, std::u16string_view text, bool exact, char* out, int out_length,
                  bool* used_default) {
  DWORD flags = 0;
  BOOL used = FALSE;
  BOOL* used_out = nullptr;
  if (exact) {
    if (IsUtf8(code_page)) {
      flags = WC_ERR_INVALID_CHARS;
    } else {
      flags = WC_NO_BEST_FIT_CHARS;
      used_out = &used;
    }
  }
  const int written =
      WideCharToMultiByte(code_page, flags, AsWide(text.data()), CheckedLength(text.size()), out,
                          out_length, nullptr, used_out);
  if (written == 0 && (!exact || GetLastError() != ERROR_NO_UNICODE_TRANSLATION))
    ThrowLastError();
  if (used_default)
    *used_default = used != FALSE;
  return written;
}

// Where every character has its own bytes, those are also what the best-fit
// conversion writes, so the exact conversion does; otherwise the bytes are
// the best-fit substitutes and "?" that Windows writes.
AnsiEncoder::AnsiEncoder(std::uint32_t code_page, std::u16string_view text)
    : code_page_(code_page), text_(text) {
  if (text.empty())
    return;
  bool used_default = false;
  int length = ConvertToAnsi(code_page, text, true, nullptr, 0, &used_default);
  if (length == 0 || used_default) {
    exact_ = false;
    length = ConvertToAnsi(code_page, text, false, nullptr, 0, nullptr);
  }
  size_ = static_cast<std::size_t>(length);
}

bool AnsiEncoder::Write(std::byte* out) const {
  if (text_.empty())
    return true;
  const int length = static_cast<int>(size_);
  bool used_default = false;
  if (ConvertToAnsi(code_page_, text_, exact_, reinterpret_cast<char*>(out), length,
                    &used_default) != length)
    ThrowLastError();
  return exact_ && !used_default;
}

}  // namespace

AnsiBytes TextToAnsi(std::uint32_t code_page, std::u16string_view text) {
  const AnsiEncoder encoder(code_page, text);
  AnsiBytes result;
  result.bytes = ByteBuffer(encoder.Size());
  result.exact = encoder.Write(result.bytes.Data());
  return result;
}

}  // namespace dide::sys
