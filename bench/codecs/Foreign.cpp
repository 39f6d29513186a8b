/*
 * Wraps ICU and iconv behind the benchmark's Decoder and Encoder interfaces. The factories at the
 * end pick a wrapper by library and encoding name; a caller then asks it for a capacity, allocates
 * that much and calls Convert. Converter handles are opened once in the constructor and reused by
 * later calls, so opening is not part of a conversion. Library errors, whether from opening or
 * converting, become std::runtime_error.
 */
#include "bench/codecs/Foreign.h"

#include <iconv.h>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <stdexcept>

namespace dide::bench {
namespace {

// ICU takes lengths as signed 32-bit numbers. Capacities pass through here as well as input sizes,
// so the UTF-8 encoder, at 3 bytes a unit, accepts at most 715,827,882 units.
std::int32_t ToInt32(std::size_t n) {
  if (n > INT32_MAX) {
    throw std::runtime_error("ICU takes at most 2^31 - 1 units at once");
  }
  return static_cast<std::int32_t>(n);
}

void CheckIcu(UErrorCode status, const char* what) {
  // U_FAILURE is false for ICU's warnings, so an output that fills the buffer with no room for a
  // NUL passes.
  if (U_FAILURE(status)) {
    throw std::runtime_error(std::string(what) + ": " + u_errorName(status));
  }
}

struct ConverterCloser {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

ConverterPtr OpenConverter(const std::string& name) {
  UErrorCode status = U_ZERO_ERROR;
  // The pointer owns the converter before the status is checked, so a throw below cannot leak it.
  ConverterPtr converter(ucnv_open(name.c_str(), &status));
  CheckIcu(status, ("ucnv_open " + name).c_str());
  return converter;
}

class IcuUtf8Decoder final : public Decoder {
 public:
  // UTF-8 never gives more units than bytes: a 3-byte sequence makes one unit, a 4-byte one makes
  // a surrogate pair.
  std::size_t Capacity(std::size_t bytes) const override { return bytes; }
  std::size_t Convert(std::span<const std::byte> in, char16_t* out, std::size_t capacity) override {
    UErrorCode status = U_ZERO_ERROR;
    std::int32_t length = 0;
    u_strFromUTF8(out, ToInt32(capacity), &length, reinterpret_cast<const char*>(in.data()),
                  ToInt32(in.size()), &status);
    CheckIcu(status, "u_strFromUTF8");
    return static_cast<std::size_t>(length);
  }
};

class IcuUtf8Encoder final : public Encoder {
 public:
  // The worst case is a character of one unit and 3 bytes; a surrogate pair takes 4 bytes for two
  // units, which is less.
  std::size_t Capacity(std::size_t units) const override { return 3 * units; }
  std::size_t Convert(std::u16string_view in, std::byte* out, std::size_t capacity) override {
    UErrorCode status = U_ZERO_ERROR;
    std::int32_t length = 0;
    u_strToUTF8(reinterpret_cast<char*>(out), ToInt32(capacity), &length, in.data(),
                ToInt32(in.size()), &status);
    CheckIcu(status, "u_strToUTF8");
    return static_cast<std::size_t>(length);
  }
};

class IcuConverterDecoder final : public Decoder {
 public:
  explicit IcuConverterDecoder(const std::string& name) : converter_(OpenConverter(name)) {}
  // Every code page ICU offers here gives at most one code unit per byte,
  // UTF-16 one per two bytes.
  std::size_t Capacity(std::size_t bytes) const override { return bytes; }
  std::size_t Convert(std::span<const std::byte> in, char16_t* out, std::size_t capacity) override {
    UErrorCode status = U_ZERO_ERROR;
    // ucnv_toUChars resets the converter before it starts, so one converter can serve repeated
    // calls without carrying state over.
    const std::int32_t length =
        ucnv_toUChars(converter_.get(), out, ToInt32(capacity),
                      reinterpret_cast<const char*>(in.data()), ToInt32(in.size()), &status);
    // No room for a terminating NUL is no error here: the length says it all.
    if (status == U_STRING_NOT_TERMINATED_WARNING) {
      status = U_ZERO_ERROR;
    }
    CheckIcu(status, "ucnv_toUChars");
    return static_cast<std::size_t>(length);
  }

 private:
  ConverterPtr converter_;
};

class IcuConverterEncoder final : public Encoder {
 public:
  explicit IcuConverterEncoder(const std::string& name) : converter_(OpenConverter(name)) {}
  std::size_t Capacity(std::size_t units) const override {
    // The bound comes from the opened converter and so follows the encoding: at 2 bytes a unit,
    // 100 units need 200 bytes.
    return units * static_cast<std::size_t>(ucnv_getMaxCharSize(converter_.get()));
  }
  std::size_t Convert(std::u16string_view in, std::byte* out, std::size_t capacity) override {
    UErrorCode status = U_ZERO_ERROR;
    const std::int32_t length =
        ucnv_fromUChars(converter_.get(), reinterpret_cast<char*>(out), ToInt32(capacity),
                        in.data(), ToInt32(in.size()), &status);
    // As in the decoder, an output that exactly fills the buffer is complete; the returned length
    // marks its end.
    if (status == U_STRING_NOT_TERMINATED_WARNING) {
      status = U_ZERO_ERROR;
    }
    CheckIcu(status, "ucnv_fromUChars");
    return static_cast<std::size_t>(length);
  }

 private:
  ConverterPtr converter_;
};

// Owns one iconv handle and converts whole buffers with it, measuring both sides in bytes. It
// cannot be copied, since two owners would close the same handle.
class Iconv {
 public:
  Iconv(const std::string& to, const std::string& from)
      : handle_(iconv_open(to.c_str(), from.c_str())) {
    // iconv_open reports failure as -1, not null. Throwing here means the destructor does not run,
    // so iconv_close never gets that value.
    if (handle_ == reinterpret_cast<iconv_t>(-1)) {
      throw std::runtime_error("iconv_open " + from + " -> " + to + ": " + std::strerror(errno));
    }
  }
  ~Iconv() { iconv_close(handle_); }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;

  std::size_t Convert(const void* in, std::size_t in_bytes, void* out, std::size_t capacity) {
    iconv(handle_, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
    // iconv's signature wants a non-const pointer, though it only reads the input; it advances the
    // pointer, not the data behind it.
    char* src = const_cast<char*>(static_cast<const char*>(in));
    char* dst = static_cast<char*>(out);
    std::size_t left = in_bytes;
    std::size_t room = capacity;
    // The call moves both pointers on and lowers both counts. Invalid or cut-off input and a full
    // output buffer all return -1, so a partial result is never reported as a success.
    if (iconv(handle_, &src, &left, &dst, &room) == static_cast<std::size_t>(-1)) {
      throw std::runtime_error(std::string("iconv: ") + std::strerror(errno));
    }
    // What was written is the room used up: a capacity of 100 with 40 left gives 60 bytes.
    return capacity - room;
  }

 private:
  iconv_t handle_;
};

class IconvToUtf16 final : public Decoder {
 public:
  // The target encoding comes first, as in iconv_open. Naming the byte order keeps iconv from
  // putting a byte order mark before the text.
  explicit IconvToUtf16(const std::string& name) : iconv_("UTF-16LE", name) {}
  std::size_t Capacity(std::size_t bytes) const override { return bytes; }
  std::size_t Convert(std::span<const std::byte> in, char16_t* out, std::size_t capacity) override {
    // iconv counts bytes while this interface counts units, so the capacity is doubled on the way
    // in and the result halved on the way out: room for 10 units is 20 bytes.
    return iconv_.Convert(in.data(), in.size(), out, capacity * sizeof(char16_t)) /
           sizeof(char16_t);
  }

 private:
  Iconv iconv_;
};

class IconvFromUtf16 final : public Encoder {
 public:
  explicit IconvFromUtf16(const std::string& name) : iconv_(name, "UTF-16LE") {}
  // Three bytes a unit covers UTF-8, as in the ICU encoder, and UTF-16LE, which needs two.
  std::size_t Capacity(std::size_t units) const override { return 3 * units; }
  std::size_t Convert(std::u16string_view in, std::byte* out, std::size_t capacity) override {
    return iconv_.Convert(in.data(), in.size() * sizeof(char16_t), out, capacity);
  }

 private:
  Iconv iconv_;
};

}  // namespace

std::unique_ptr<Decoder> IcuDecoder(const std::string& name) {
  // The match is exact: any other spelling, such as "utf-8", goes to the general converter instead
  // of the dedicated UTF-8 function.
  if (name == "UTF-8") {
    return std::make_unique<IcuUtf8Decoder>();
  }
  return std::make_unique<IcuConverterDecoder>(name);
}

std::unique_ptr<Encoder> IcuEncoder(const std::string& name) {
  if (name == "UTF-8") {
    return std::make_unique<IcuUtf8Encoder>();
  }
  return std::make_unique<IcuConverterEncoder>(name);
}

std::unique_ptr<Decoder> IconvDecoder(const std::string& name) {
  return std::make_unique<IconvToUtf16>(name);
}

std::unique_ptr<Encoder> IconvEncoder(const std::string& name) {
  return std::make_unique<IconvFromUtf16>(name);
}

}  // namespace dide::bench
