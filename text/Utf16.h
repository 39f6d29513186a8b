#pragma once
// UTF-16 in either byte order: two bytes a code unit, taken and written as
// they are (lone surrogates included); an odd last byte is ignored.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "sys/ByteBuffer.h"

namespace dide {

enum class ByteOrder { kLittleEndian, kBigEndian };

std::u16string DecodeUtf16(std::span<const std::byte> bytes, ByteOrder order);
sys::ByteBuffer EncodeUtf16(std::u16string_view text, ByteOrder order);
// The same into memory the caller has: 2 * text.size() bytes at `out`.
void EncodeUtf16(std::u16string_view text, ByteOrder order, std::byte* out);

}  // namespace dide
