#pragma once
// The converters the benchmark holds ours against: ICU and glibc's iconv,
// each doing a whole buffer at once into memory the caller gives.

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>

struct UConverter;

namespace dide::bench {

// Bytes to UTF-16. Convert returns the number of code units written and
// throws std::runtime_error when the converter reports an error.
class Decoder {
 public:
  virtual ~Decoder() = default;
  // Enough code units for any input of `bytes` bytes.
  virtual std::size_t Capacity(std::size_t bytes) const = 0;
  virtual std::size_t Convert(std::span<const std::byte> in, char16_t* out,
                              std::size_t capacity) = 0;
};

// UTF-16 to bytes. Convert returns the number of bytes written and throws
// std::runtime_error when the converter reports an error.
class Encoder {
 public:
  virtual ~Encoder() = default;
  // Enough bytes for any text of `units` code units.
  virtual std::size_t Capacity(std::size_t units) const = 0;
  virtual std::size_t Convert(std::u16string_view in, std::byte* out, std::size_t capacity) = 0;
};

// ICU: "UTF-8" uses u_strFromUTF8 / u_strToUTF8, any other name a UConverter
// (ucnv_toUChars / ucnv_fromUChars).
std::unique_ptr<Decoder> IcuDecoder(const std::string& name);
std::unique_ptr<Encoder> IcuEncoder(const std::string& name);

// glibc's iconv between the named encoding and "UTF-16LE".
std::unique_ptr<Decoder> IconvDecoder(const std::string& name);
std::unique_ptr<Encoder> IconvEncoder(const std::string& name);

}  // namespace dide::bench
