#pragma once
// What the core asks of a multi-line text control: take a file's bytes in an
// encoding, give its text back as the bytes of an encoding, the line list's
// few operations, and a word on each edit. Each control converts from and to
// the form it keeps its text in; the core never sees that form.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "text/ChunkEncoder.h"
#include "text/TextEncoding.h"

namespace dide {

struct LoadResult {
  // False when the control could not take the text (memory ran out); it then
  // keeps its old one.
  bool taken = false;
  // False when the control does not hold the file's whole text: ill-formed
  // UTF-8 behind its mark (the text is then empty), bytes the ANSI code page
  // does not define (at 65001 each ill-formed sequence shown as U+FFFD), or a
  // cut at the first U+0000.
  bool complete = false;
};

// A file's bytes on their way into a control. The control keeps its old text
// until Finish. Throws std::bad_alloc.
class TextLoad {
 public:
  virtual ~TextLoad() = default;
  // The next bytes of the file after its mark. A piece may end anywhere, also
  // inside a character; its memory is the caller's again once the call
  // returns. False when memory ran out; the old text then stays, whatever
  // comes after.
  virtual bool Append(std::span<const std::byte> piece) = 0;
  // The pieces become the control's text, every line break CR LF and ending
  // before the first U+0000, with nothing to undo, not modified, the caret at
  // the start.
  virtual LoadResult Finish() = 0;
};

// Two texts of one control are the same exactly when their fingerprints are
// (but for a 64-bit hash's chance): the length and hash of the text in the
// control's own form.
struct TextFingerprint {
  std::uint64_t length = 0;
  std::uint64_t hash = 0;
  friend bool operator==(const TextFingerprint&, const TextFingerprint&) = default;
};

// Told of the user's edits as they happen. Positions and lengths count the
// bytes of the control's own form, and `inserted` is in that form.
class TextEditListener {
 public:
  // `removed` bytes at `position` gave way to `inserted`.
  virtual void TextEdited(std::size_t position, std::size_t removed,
                          std::span<const std::byte> inserted) = 0;
  // The text changed, and the control does not tell where.
  virtual void TextChanged() = 0;

 protected:
  ~TextEditListener() = default;
};

class TextControl {
 public:
  // Starts replacing the text by a file's bytes in `encoding`; `size` is the
  // number of bytes to come, the room to reserve. Throws std::bad_alloc.
  virtual std::unique_ptr<TextLoad> BeginLoad(const TextEncoding& encoding, std::size_t size) = 0;
  // A load of bytes in one piece.
  LoadResult Load(const TextEncoding& encoding, std::span<const std::byte> bytes) {
    const std::unique_ptr<TextLoad> load = BeginLoad(encoding, bytes.size());
    if (!load->Append(bytes))
      return {};
    return load->Finish();
  }

  // Hands the text's bytes in `encoding`, without a mark and up to the first
  // U+0000, to `take` chunk by chunk. False when the taker stopped, or when
  // the control cannot write that encoding. Throws std::bad_alloc.
  virtual bool WriteText(const TextEncoding& encoding, const EncodedChunkTaker& take) const = 0;

  // The line list's operations (text/Lines.h), on the text up to its first
  // U+0000. Clear empties the text, leaving nothing to undo.
  virtual void Clear() = 0;
  // Appends `text` at the end, unchanged. Throws std::bad_alloc.
  virtual void Append(std::u16string_view text) = 0;
  virtual std::int32_t LineCount() const = 0;
  // Line i without its break, whole; empty for i outside 0 .. LineCount() - 1.
  virtual std::u16string Line(std::int32_t i) const = 0;
  // Whether the text is not empty and does not end with CR LF.
  virtual bool EndsInsideALine() const = 0;

  // Empty when the text could not be read (memory ran out).
  virtual std::optional<TextFingerprint> Fingerprint() const = 0;
  // From the next edit on, `listener` (or nobody, when null) is told of each.
  // A load is no edit.
  virtual void SetEditListener(TextEditListener* listener) = 0;

 protected:
  ~TextControl() = default;
};

}  // namespace dide
