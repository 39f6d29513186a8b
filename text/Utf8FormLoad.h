#pragma once
// A file's bytes made into a UTF-8 control's text (text/Utf8Form.h), piece by
// piece as they come: decoded, every line break CR LF, ending before the first
// U+0000, and handed on in pieces of a bounded size made in reused buffers, so
// that a load holds no more than the bytes given and the control's text. A
// piece of the file is scanned once and copied once where it is well-formed
// UTF-8; only ill-formed bytes, lone breaks and UTF-16 are made anew.

#include <cstddef>
#include <memory>
#include <span>
#include <string_view>

#include "text/ChunkSizes.h"
#include "text/TextControl.h"
#include "text/TextEncoding.h"

namespace dide {

// Where a UTF-8 control's new text goes, piece by piece: the control's own
// loader, which keeps the old text until Commit. Each call returns false when
// memory ran out.
class Utf8FormSink {
 public:
  virtual ~Utf8FormSink() = default;
  // Room for about this many bytes in all, asked once before the first piece.
  virtual bool Reserve(std::size_t bytes) = 0;
  virtual bool Append(std::string_view utf8) = 0;
  // What was appended is dropped: the new text is empty.
  virtual void Discard() = 0;
  // The pieces become the control's text.
  virtual bool Commit() = 0;
};

// The load of bytes in `encoding` into `sink`: UTF-8 (ill-formed behind its
// mark gives an empty text), ANSI at code page 65001 (each ill-formed sequence
// a U+FFFD), or UTF-16 in either byte order; any other encoding gives an empty
// text. `size` is the number of bytes to come: where they are all there, the
// text ends with them. The piece size is for the tests, which cut small
// pieces to reach every edge. Throws std::bad_alloc.
std::unique_ptr<TextLoad> LoadIntoUtf8Form(const TextEncoding& encoding, std::size_t size,
                                           std::unique_ptr<Utf8FormSink> sink,
                                           std::size_t piece_bytes = kLoadPieceBytes);

}  // namespace dide
