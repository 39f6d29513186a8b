#pragma once
// A text of a known size whose code units are all written by the converter
// that produces them: the one place where a load's texts are made.

#include <cstddef>
#include <string>

namespace dide {

using FillUnits = void (*)(const void* context, char16_t* out);

// A text of `size` code units, all of which `fill(context, out)` writes.
// Throws std::bad_alloc.
std::u16string MakeTextOfSize(std::size_t size, FillUnits fill, const void* context);

// The same for any callable `fill(char16_t* out)`.
template <typename Fill>
std::u16string TextOfSize(std::size_t size, const Fill& fill) {
  return MakeTextOfSize(
      size, [](const void* context, char16_t* out) { (*static_cast<const Fill*>(context))(out); },
      &fill);
}

}  // namespace dide
