#pragma once
// The ANSI encoding's conversions for one code page. Code page 65001 (UTF-8)
// is converted here, with this program's own UTF-8 kernels, so that it gives
// the same text and the same bytes on every system that has it as its ANSI
// code page: Linux always, Windows where the user chose UTF-8 for it. Any
// other code page goes through the system's conversion (sys/AnsiCodePage.h).
//
// The program takes the codec of the system's code page; the tests name the
// code page, so that they hold the 65001 path to the same bytes on every
// build.

#include <cstdint>
#include <span>
#include <string_view>

#include "sys/AnsiCodePage.h"
#include "text/TextEncoding.h"

namespace dide {

class AnsiCodec {
 public:
  explicit constexpr AnsiCodec(std::uint32_t code_page) : code_page_(code_page) {}
  // The codec of the ANSI encoding's code page (TextEncoding::ANSI()).
  static AnsiCodec System();

  std::uint32_t CodePage() const { return code_page_; }
  // Whether this is UTF-8, converted by the text layer's own kernels.
  bool IsUtf8() const { return code_page_ == sys::kUtf8CodePage; }

  // Bytes to text. Never fails for want of a mapping: at 65001 each
  // ill-formed sequence becomes U+FFFD per maximal subpart
  // (text/Utf8Replacing.h). `exact` is false when anything was replaced.
  // Throws std::bad_alloc.
  sys::AnsiText Decode(std::span<const std::byte> bytes) const;
  // Text to bytes, without a mark. At 65001 a lone surrogate, which UTF-8
  // cannot hold, is written as EF BF BD and makes `exact` false. Throws
  // std::bad_alloc.
  sys::AnsiBytes Encode(std::u16string_view text) const;

 private:
  std::uint32_t code_page_;
};

// Whether the encoding's bytes are UTF-8: UTF8 itself, or ANSI where `ansi`
// is UTF-8.
inline bool WritesUtf8(const TextEncoding& encoding, AnsiCodec ansi = AnsiCodec::System()) {
  return encoding == TextEncoding::UTF8() || (encoding == TextEncoding::ANSI() && ansi.IsUtf8());
}

}  // namespace dide
