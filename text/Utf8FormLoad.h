#pragma once
// A file's bytes made into a UTF-8 control's text, as a load needs it:
// decoded into the control's UTF-8 form, every line break CR LF, ending
// before the first U+0000, and handed to the control in pieces made in one
// reused buffer, so that a load holds no more than the file's bytes (given
// back as they go in) and the control's text. Where the text's size is known from one scan
// (well-formed UTF-8, the usual case) the bytes are read twice in all, the scan and the copy;
// otherwise the pieces are made twice, once to measure the text, so that the control reserves its
// exact size before the first piece.

#include <cstddef>
#include <span>

#include "text/TextControl.h"
#include "text/TextEncoding.h"

namespace dide {

struct Utf8FormLoadResult {
  // False when the control could not take the text (memory ran out); it
  // then keeps its old one.
  bool taken = false;
  // As ControlText's `complete`: false when the text does not hold all that
  // the bytes did (ill-formed UTF-8 with its mark: the text is then empty;
  // an ill-formed sequence without a mark, shown as U+FFFD; bytes the ANSI
  // code page does not define; a cut at a U+0000).
  bool complete = true;
};

inline constexpr std::size_t kUtf8LoadPiece = std::size_t{256} << 10;

// The bytes after the mark, in `encoding`, become the control's text. As
// the pieces go into the control, the memory of the bytes they came from
// goes back to the system (sys::ReleasePages): afterwards the bytes may read
// as zeros. So the peak of a load is the control's own and little more. The
// piece size is for the tests, which cut small pieces to reach every edge.
// Throws std::bad_alloc.
Utf8FormLoadResult LoadUtf8Form(const TextEncoding& encoding, std::span<std::byte> bytes,
                                TextControl& control, std::size_t piece_bytes = kUtf8LoadPiece);

}  // namespace dide
