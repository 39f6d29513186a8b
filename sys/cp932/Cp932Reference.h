#pragma once
// The plain, one-character-at-a-time form of the code page 932 conversion:
// the definition that the fast functions of Cp932.h must match exactly. The
// tests hold the two against each other; the program uses Cp932.h.

#include <cstddef>
#include <span>
#include <string_view>

namespace dide::cp932::reference {

std::size_t DecodedLength(std::span<const std::byte> bytes);
bool Decode(std::span<const std::byte> bytes, char16_t* out);
// A load's decode, plainly: Decode's text up to its first U+0000, then each
// CR not followed by LF and each LF not preceded by CR as CR LF.
std::size_t ControlLength(std::span<const std::byte> bytes, bool* cut = nullptr);
bool DecodeForControl(std::span<const std::byte> bytes, char16_t* out);

std::size_t EncodedLength(std::u16string_view text);
bool Encode(std::u16string_view text, std::byte* out);

}  // namespace dide::cp932::reference
