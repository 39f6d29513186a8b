#include "text/Utf16.h"

namespace dide {

std::u16string DecodeUtf16(std::span<const std::byte> bytes, ByteOrder order) {
  const std::size_t units = bytes.size() / 2;  // an odd last byte is ignored
  std::u16string text(units, u'\0');
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const bool little = order == ByteOrder::kLittleEndian;
  for (std::size_t i = 0; i < units; ++i, p += 2) {
    text[i] = little ? static_cast<char16_t>(p[0] | (p[1] << 8))
                     : static_cast<char16_t>((p[0] << 8) | p[1]);
  }
  return text;
}

sys::ByteBuffer EncodeUtf16(std::u16string_view text, ByteOrder order) {
  sys::ByteBuffer bytes(text.size() * 2);
  auto* out = reinterpret_cast<unsigned char*>(bytes.Data());
  const bool little = order == ByteOrder::kLittleEndian;
  for (const char16_t c : text) {
    const auto low = static_cast<unsigned char>(c & 0xFF);
    const auto high = static_cast<unsigned char>(c >> 8);
    *out++ = little ? low : high;
    *out++ = little ? high : low;
  }
  return bytes;
}

}  // namespace dide
