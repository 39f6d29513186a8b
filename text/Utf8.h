#pragma once
// UTF-8: strict decoding (any ill-formed sequence makes the whole result
// empty) and encoding (a lone surrogate becomes U+FFFD).

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

// EncodeUtf8 in its two passes, for memory the caller has: making the
// encoder measures the bytes, Write writes them. The text must outlive it.
class Utf8Encoder {
 public:
  explicit Utf8Encoder(std::u16string_view text);

  std::size_t Size() const { return at_.back(); }
  // False when a lone surrogate was met.
  bool Exact() const { return exact_; }
  // Writes the Size() bytes to `out`, which must hold as many.
  void Write(std::byte* out) const;

 private:
  std::u16string_view text_;
  std::vector<std::size_t> bounds_;  // piece i is units [bounds_[i], bounds_[i + 1])
  std::vector<std::size_t> at_;      // and goes to bytes [at_[i], at_[i + 1])
  bool exact_ = true;
};

}  // namespace dide
