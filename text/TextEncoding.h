#pragma once
// The six text encodings. Each is one object for the whole run, and they are
// compared by identity, never by code page: ANSI is not UTF8 even where the
// ANSI code page is 65001.

#include <cstddef>
#include <cstdint>
#include <span>

namespace dide {

class TextEncoding {
 public:
  static const TextEncoding& UTF8();
  static const TextEncoding& UTF7();
  static const TextEncoding& Unicode();           // UTF-16, little-endian
  static const TextEncoding& BigEndianUnicode();  // UTF-16, big-endian
  static const TextEncoding& ASCII();
  // The system's ANSI code page, fixed at the first call of this function
  // (the program makes that call at start-up).
  static const TextEncoding& ANSI();

  TextEncoding(const TextEncoding&) = delete;
  TextEncoding& operator=(const TextEncoding&) = delete;

  std::uint32_t CodePage() const { return code_page_; }
  // The byte-order mark, empty where the encoding has none.
  std::span<const std::byte> Mark() const { return {mark_, mark_size_}; }

  friend bool operator==(const TextEncoding& a, const TextEncoding& b) { return &a == &b; }

 private:
  TextEncoding(std::uint32_t code_page, std::span<const std::byte> mark);

  std::uint32_t code_page_;
  std::byte mark_[3] = {};
  std::size_t mark_size_ = 0;
};

}  // namespace dide
