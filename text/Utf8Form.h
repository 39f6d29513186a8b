#pragma once
// The text form of a UTF-8 control: UTF-8 in which a lone surrogate stands in
// the generalised three-byte form (ED A0 80 for U+D800), so that every text
// of a UTF-16 file has a form there. The user can still leave ill-formed
// bytes in such a control, by deleting part of a character the control shows
// byte by byte; each maximal ill-formed subpart (as the Unicode standard
// defines it) then stands for one U+FFFD, and counts as a character lost.
//
// The conversions here run their fast kernels over whole chunks and fall
// back to one character at a time only in a chunk that is not well-formed.

#include <cstddef>
#include <string>
#include <string_view>

namespace dide {

// Where a text of `size` bytes may be cut at or before `at` (0 < at < size)
// so that both sides convert as if they stood alone: not inside a character,
// not between the CR and LF of a pair, and not between the two surrogates of
// a pair in the generalised form.
std::size_t Utf8Cut(const unsigned char* bytes, std::size_t size, std::size_t at);

// How the bytes of a lone surrogate in the generalised form are read.
enum class Surrogates {
  kIllFormed,    // as the bytes of a file are: each maximal subpart a U+FFFD
  kGeneralised,  // as a control's text is: the surrogate
};

struct Utf8Repair {
  unsigned char* end;  // of what was written
  bool exact;          // no U+FFFD had to be written for something else
};

// Writes the bytes as well-formed UTF-8, each maximal ill-formed subpart as
// EF BF BD. With kGeneralised, a generalised high surrogate followed by a
// generalised low one becomes the four bytes of their pair, and a lone one
// EF BF BD (not exact: UTF-8 has no form for it). `out` must hold 3 * size
// bytes.
Utf8Repair RepairUtf8(const unsigned char* bytes, std::size_t size, unsigned char* out,
                      Surrogates surrogates);

// The UTF-16 units of a control's UTF-8 form: the generalised surrogates as
// units, each maximal ill-formed subpart as U+FFFD (then `exact` is false).
// `out` must hold `size` units.
struct Utf16FromForm {
  char16_t* end;
  bool exact;
};
Utf16FromForm Utf16FromUtf8Form(const unsigned char* bytes, std::size_t size, char16_t* out);
// The same for a whole text. Throws std::bad_alloc.
std::u16string Utf16FromUtf8Form(std::string_view text);

// The control's UTF-8 form of UTF-16 units: a lone surrogate in the
// generalised form. `out` must hold 3 * count bytes; returns the end.
unsigned char* Utf8FormFromUtf16(const char16_t* units, std::size_t count, unsigned char* out);
// The same for a whole text. Throws std::bad_alloc.
std::string Utf8FormFromUtf16(std::u16string_view text);

}  // namespace dide
