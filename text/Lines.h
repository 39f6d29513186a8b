#pragma once
// The line list of a multi-line text control: a view onto the control's one
// text. It keeps no lines of its own; every operation reads or changes the
// control's text. Lines are the pieces between CR LF pairs (text/LineRules.h).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "sys/Path.h"
#include "sys/SafeSave.h"
#include "sys/Status.h"
#include "text/TextControl.h"
#include "text/TextEncoding.h"

namespace dide {

// What a load gave beyond success or failure.
struct LoadReport {
  // False when the control does not hold the file's whole text: the UTF-8
  // was ill-formed, the ANSI code page met bytes it does not define, the
  // text was cut at a U+0000, a UTF-16 file ended with half a code unit
  // (`odd_byte`), or only the file's first bytes were read. Meaningful only
  // after a successful load.
  bool complete = false;
  bool odd_byte = false;
  // A UTF-16 file held half of a surrogate pair: the control holds it, but
  // no encoding a save writes can (UTF-8 writes EF BF BD for it).
  bool lone_surrogate = false;
  // The file's length and the fingerprint of its bytes (util/Fingerprint.h),
  // as they were read: the close tells by them whether another program has
  // changed the file since. Set once the file is read to its end, even when
  // the control then cannot take its text.
  std::uint64_t file_size = 0;
  std::uint64_t file_fingerprint = 0;
};

class Lines {
 public:
  static constexpr std::int32_t kMaxLineLength = 4096;

  explicit Lines(TextControl& control) : control_(control) {}

  // The control's text becomes empty; the recorded encoding stays.
  void Clear();
  // Appends `line` as the new last line and returns its index (Count() before
  // the call). Line breaks inside `line` are kept as they are.
  std::int32_t Add(std::u16string_view line);
  // The number of lines, a last line that is empty not counted.
  std::int32_t Count() const;
  // Line i without its break, cut to its first 4096 code units; an empty text
  // for i outside 0 .. Count() - 1.
  std::u16string operator[](std::int32_t i) const;

  // Replaces the control's text by the file's, the encoding detected from
  // the file's first bytes and recorded before anything is decoded. On
  // failure the control's text stays; the recorded encoding stays too unless
  // the failure came after the detection. Of a file longer than `at_most`
  // bytes only the lines that end within its first `at_most` are read.
  sys::Status LoadFromFile(const sys::Path& path, LoadReport* report = nullptr,
                           std::size_t at_most = SIZE_MAX);
  // Writes the control's whole text, unchanged, in `encoding`, its mark first
  // when WriteBOM() and the encoding has one. The text is encoded and written
  // chunk by chunk as the control hands it over, never held whole as bytes. A
  // failure leaves the file as it was. The recorded encoding stays. `options`
  // say what the save does with what is at the path (sys/SafeSave.h).
  sys::Status SaveToFile(const sys::Path& path, const TextEncoding& encoding,
                         const sys::SaveOptions& options = {}) const;
  // Like SaveToFile with `preferred`, except that a text that `preferred`
  // cannot hold exactly, or whose bytes would begin like a mark that it does
  // not write, is written as UTF-8 with its mark, so that no character is
  // lost. That is told before the first byte is written.
  sys::Status SaveToFileKeepingEveryCharacter(const sys::Path& path, const TextEncoding& preferred,
                                              const sys::SaveOptions& options = {}) const;
  // SaveToFile, only where `encoding` holds the text exactly and its bytes
  // would not begin like a mark that it does not write. Otherwise nothing is
  // written, the file stays as it was, and `held` becomes false.
  sys::Status SaveToFileIfItHolds(const sys::Path& path, const TextEncoding& encoding,
                                  bool& held) const;

  // The encoding detected by the last load that got as far as detecting it;
  // null before that.
  const TextEncoding* Encoding() const { return encoding_; }
  // Records `encoding` as if a load had detected it: for a text that comes
  // back from a window that died, with the encoding its file was read in.
  void RecordEncoding(const TextEncoding* encoding) { encoding_ = encoding; }
  bool WriteBOM() const { return true; }

 private:
  TextControl& control_;
  const TextEncoding* encoding_ = nullptr;
};

}  // namespace dide
