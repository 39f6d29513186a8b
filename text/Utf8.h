#pragma once
// UTF-8: strict decoding (any ill-formed sequence makes the whole result
// empty) and encoding (a lone surrogate becomes U+FFFD).

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "sys/ByteBuffer.h"

namespace dide {

// The text that well-formed UTF-8 encodes, characters above U+FFFF as
// surrogate pairs; nullopt when the bytes hold any ill-formed sequence (a
// stray continuation byte, a truncated sequence, an overlong form, an encoded
// surrogate, a value above U+10FFFF). Throws std::bad_alloc.
std::optional<std::u16string> DecodeUtf8Strict(std::span<const std::byte> bytes);

// The UTF-8 bytes of a text; a surrogate pair becomes one 4-byte sequence and
// a lone surrogate EF BF BD. `exact`, when given, is set to false if a lone
// surrogate was met. Throws std::bad_alloc.
sys::ByteBuffer EncodeUtf8(std::u16string_view text, bool* exact = nullptr);

}  // namespace dide
