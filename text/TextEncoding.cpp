#include "text/TextEncoding.h"

#include <algorithm>

#include "sys/AnsiCodePage.h"

namespace dide {
namespace {

constexpr std::byte kUtf8Mark[] = {std::byte{0xEF}, std::byte{0xBB}, std::byte{0xBF}};
constexpr std::byte kLittleEndianMark[] = {std::byte{0xFF}, std::byte{0xFE}};
constexpr std::byte kBigEndianMark[] = {std::byte{0xFE}, std::byte{0xFF}};

}  // namespace

TextEncoding::TextEncoding(std::uint32_t code_page, std::span<const std::byte> mark)
    : code_page_(code_page), mark_size_(std::min(mark.size(), sizeof mark_)) {
  std::copy_n(mark.begin(), mark_size_, mark_);
}

const TextEncoding& TextEncoding::UTF8() {
  static const TextEncoding encoding(sys::kUtf8CodePage, kUtf8Mark);
  return encoding;
}

const TextEncoding& TextEncoding::UTF7() {
  static const TextEncoding encoding(65000, {});
  return encoding;
}

const TextEncoding& TextEncoding::Unicode() {
  static const TextEncoding encoding(1200, kLittleEndianMark);
  return encoding;
}

const TextEncoding& TextEncoding::BigEndianUnicode() {
  static const TextEncoding encoding(1201, kBigEndianMark);
  return encoding;
}

const TextEncoding& TextEncoding::ASCII() {
  // US-ASCII; this program never converts with it, so the number is only a name.
  static const TextEncoding encoding(20127, {});
  return encoding;
}

const TextEncoding& TextEncoding::ANSI() {
  // Where the ANSI code page is UTF-8 its files carry the UTF-8 mark, but the
  // member stays distinct from UTF8.
  static const TextEncoding encoding(sys::AnsiCodePage(),
                                     sys::AnsiCodePage() == sys::kUtf8CodePage
                                         ? std::span<const std::byte>(kUtf8Mark)
                                         : std::span<const std::byte>());
  return encoding;
}

}  // namespace dide
