#include "text/FileBytes.h"

#include <cstdint>
#include <cstring>

#include "text/simd/Options.h"
#include "text/simd/Utf16Units.h"
#include "util/Utf16.h"

namespace dide {
namespace {

constexpr std::uint64_t kLanes = 0x0001000100010001;

char16_t UnitAt(const std::byte* bytes, std::size_t i, bool little_endian) {
  return simd::scalar::UnitAt(reinterpret_cast<const unsigned char*>(bytes), i,
                              simd::OrderOfUnits(little_endian) == simd::UnitOrder::kSwapped);
}

// Whether any of the units is a surrogate at all, four at a time: a unit is
// one when its top five bits are 11011.
bool HoldsSurrogate(const std::byte* bytes, std::size_t count, bool little_endian) {
  const bool native = simd::OrderOfUnits(little_endian) == simd::UnitOrder::kNative;
  const std::uint64_t mask = (native ? 0xF800 : 0x00F8) * kLanes;
  const std::uint64_t surrogate = (native ? 0xD800 : 0x00D8) * kLanes;
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    std::uint64_t word;
    std::memcpy(&word, bytes + 2 * i, sizeof word);
    const std::uint64_t differs = (word & mask) ^ surrogate;  // a lane of zero is a surrogate
    if (((differs - kLanes) & ~differs & 0x8000 * kLanes) != 0)
      return true;
  }
  for (; i < count; ++i) {
    if (IsSurrogate(UnitAt(bytes, i, little_endian)))
      return true;
  }
  return false;
}

}  // namespace

bool HoldsLoneSurrogate(std::span<const std::byte> units, bool little_endian) {
  const std::size_t count = units.size() / 2;
  if (!HoldsSurrogate(units.data(), count, little_endian))
    return false;  // the usual case, told in one fast pass
  for (std::size_t i = 0; i < count; ++i) {
    const char16_t unit = UnitAt(units.data(), i, little_endian);
    if (IsLowSurrogate(unit))
      return true;
    if (IsHighSurrogate(unit)) {
      if (i + 1 == count || !IsLowSurrogate(UnitAt(units.data(), i + 1, little_endian)))
        return true;
      ++i;
    }
  }
  return false;
}

void LoneSurrogateSearch::Add(std::span<const std::byte> piece) {
  if (found_ || piece.empty())
    return;
  if (has_odd_) {
    const std::byte unit[2] = {odd_, piece[0]};
    has_odd_ = false;
    AddUnits(unit);
    piece = piece.subspan(1);
  }
  if (piece.size() % 2 != 0) {
    odd_ = piece.back();
    has_odd_ = true;
  }
  AddUnits(piece.first(piece.size() / 2 * 2));
}

void LoneSurrogateSearch::AddUnits(std::span<const std::byte> units) {
  std::size_t count = units.size() / 2;
  if (found_ || count == 0)
    return;
  if (high_open_) {
    high_open_ = false;
    if (!IsLowSurrogate(UnitAt(units.data(), 0, little_endian_))) {
      found_ = true;
      return;
    }
    units = units.subspan(2);
    --count;
  }
  // A high surrogate at the end may pair with the next piece's first unit.
  if (count != 0 && IsHighSurrogate(UnitAt(units.data(), count - 1, little_endian_))) {
    high_open_ = true;
    units = units.first(2 * (count - 1));
  }
  found_ = HoldsLoneSurrogate(units, little_endian_);  // nothing found before
}

std::size_t EndOfLastLine(std::span<const std::byte> body, const TextEncoding& encoding) {
  if (encoding == TextEncoding::Unicode() || encoding == TextEncoding::BigEndianUnicode()) {
    const bool little_endian = encoding == TextEncoding::Unicode();
    for (std::size_t i = body.size() / 2; i > 0; --i) {
      const char16_t unit = UnitAt(body.data(), i - 1, little_endian);
      if (unit == u'\n' || unit == u'\r')
        return 2 * i;
    }
    return 0;
  }
  // In UTF-8 and in every ANSI code page a CR or LF byte is never part of
  // another character.
  for (std::size_t i = body.size(); i > 0; --i) {
    if (body[i - 1] == std::byte{'\n'} || body[i - 1] == std::byte{'\r'})
      return i;
  }
  return 0;
}

}  // namespace dide
