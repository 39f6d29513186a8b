#include "text/Lines.h"

#include <algorithm>
#include <new>

#include "sys/Files.h"
#include "sys/SafeSave.h"
#include "text/AnsiCodec.h"
#include "text/ChunkSizes.h"
#include "text/DetectEncoding.h"
#include "text/FileBytes.h"
#include "text/Utf8FormChunks.h"
#include "util/ByteBuffer.h"
#include "util/Fingerprint.h"

namespace dide {
namespace {

constexpr std::u16string_view kLineBreak = u"\r\n";

sys::Status OutOfMemory() {
  return sys::Status(sys::ErrorKind::kOutOfMemory, 0);
}

// Whether the control's text in `encoding` keeps every character as itself
// and, where the encoding writes no mark, does not begin like one (the ANSI
// text U+F8F3 U+F8F2 is FF FE in code page 932 and would come back as
// UTF-16). Asked before a save; the text is encoded, its bytes dropped.
bool KeepsEveryCharacter(const TextControl& control, const TextEncoding& encoding) {
  std::byte first[3];
  std::size_t first_size = 0;
  bool exact = true;
  const bool wrote = control.WriteText(encoding, [&](std::span<const std::byte> bytes, bool kept) {
    exact = kept;
    const std::size_t more = std::min(bytes.size(), sizeof first - first_size);
    std::copy_n(bytes.begin(), more, first + first_size);
    first_size += more;
    return exact;
  });
  if (!wrote || !exact)
    return false;
  return !encoding.Mark().empty() || DetectEncoding(std::span(first, first_size)).mark_size == 0;
}

}  // namespace

void Lines::Clear() {
  control_.Clear();
}

std::int32_t Lines::Add(std::u16string_view line) {
  const std::int32_t index = control_.LineCount();
  std::u16string added;
  if (!control_.EndsInsideALine()) {
    added.append(line).append(kLineBreak);
  } else if (line.empty()) {
    // Two breaks, so that the new empty line is counted.
    added.append(kLineBreak).append(kLineBreak);
  } else {
    added.append(kLineBreak).append(line);
  }
  control_.Append(added);
  return index;
}

std::int32_t Lines::Count() const {
  return control_.LineCount();
}

std::u16string Lines::operator[](std::int32_t i) const {
  std::u16string line = control_.Line(i);
  if (line.size() > static_cast<std::size_t>(kMaxLineLength))
    line.resize(kMaxLineLength);
  return line;
}

sys::Status Lines::LoadFromFile(const sys::Path& path, LoadReport* report, std::size_t at_most) {
  sys::FileReader file;
  if (sys::Status opened = file.Open(path); !opened)
    return opened;
  // The file is read piece by piece into one buffer, each piece handed on
  // before the next is read, so that its bytes and the text are never held
  // whole at once. A file cut at `at_most` is read in one piece, whose last
  // line break decides where the text ends.
  const bool cut = file.Size() > at_most;
  const std::uint64_t length = cut ? at_most : file.Size();
  if (length > SIZE_MAX / 2)
    return OutOfMemory();
  const auto size = static_cast<std::size_t>(length);
  try {
    ByteBuffer buffer(cut ? size : std::min(size, kLoadPieceBytes));
    Fingerprinter fingerprint;
    // The next piece, all of the bytes asked for or a failure: a file that
    // shrank while it was read is not loaded as if it were whole.
    std::span<std::byte> piece;
    const auto read_piece = [&]() -> sys::Status {
      const std::size_t wanted =
          std::min(buffer.Size(), size - static_cast<std::size_t>(fingerprint.BytesAdded()));
      std::size_t got = 0;
      if (sys::Status read = file.Read(buffer.Span().first(wanted), got); !read)
        return read;
      if (got != wanted)
        return sys::Status(sys::ErrorKind::kShortRead, 0);
      piece = buffer.Span().first(got);
      fingerprint.Add(piece);
      return sys::Status::Ok();
    };
    if (sys::Status read = read_piece(); !read)
      return read;

    // The encoding is recorded before anything is decoded, so it stays
    // recorded when decoding or the control then fails.
    const DetectedEncoding detected = DetectEncoding(piece);
    encoding_ = detected.encoding;
    std::span<std::byte> text = piece.subspan(detected.mark_size);
    if (cut)
      text = text.first(EndOfLastLine(text, *detected.encoding));
    const bool utf16 = *detected.encoding == TextEncoding::Unicode() ||
                       *detected.encoding == TextEncoding::BigEndianUnicode();
    LoneSurrogateSearch lone_surrogate(*detected.encoding == TextEncoding::Unicode());
    std::size_t text_size = 0;

    const std::unique_ptr<TextLoad> load =
        control_.BeginLoad(*detected.encoding, cut ? text.size() : size - detected.mark_size);
    for (;;) {
      if (utf16)
        lone_surrogate.Add(text);
      text_size += text.size();
      if (!load->Append(text))
        return OutOfMemory();
      if (fingerprint.BytesAdded() == size)
        break;
      if (sys::Status read = read_piece(); !read)
        return read;
      text = piece;
    }
    buffer = ByteBuffer();
    const bool odd_byte = utf16 && text_size % 2 != 0;
    if (report) {
      report->file_size = fingerprint.BytesAdded();
      report->file_fingerprint = fingerprint.Digest();
      report->odd_byte = odd_byte;
      report->lone_surrogate = utf16 && lone_surrogate.Found();
    }
    const LoadResult loaded = load->Finish();
    if (!loaded.taken)
      return OutOfMemory();
    if (report)
      report->complete = loaded.complete && !cut && !odd_byte;
  } catch (const std::bad_alloc&) {
    return OutOfMemory();
  }
  return sys::Status::Ok();
}

sys::Status Lines::SaveToFile(const sys::Path& path, const TextEncoding& encoding,
                              const sys::SaveOptions& options) const {
  try {
    sys::SafeSave save(path, options);
    sys::Status status = save.Open();
    if (status && WriteBOM())
      status = save.Append(encoding.Mark());
    if (!status)
      return status;
    const bool wrote = control_.WriteText(encoding, [&](std::span<const std::byte> bytes, bool) {
      status = save.Append(bytes);
      return status.IsOk();
    });
    if (!status)
      return status;
    if (!wrote)
      return sys::Status(sys::ErrorKind::kIo, 0);  // an encoding the control cannot write
    return save.Commit();
  } catch (const std::bad_alloc&) {
    return OutOfMemory();
  }
}

sys::Status Lines::SaveToFileIfItHolds(const sys::Path& path, const TextEncoding& encoding,
                                       bool& held) const {
  try {
    held = encoding == TextEncoding::UTF8() || KeepsEveryCharacter(control_, encoding);
  } catch (const std::bad_alloc&) {
    held = true;
    return OutOfMemory();
  }
  if (!held)
    return sys::Status::Ok();
  return SaveToFile(path, encoding);
}

sys::Status Lines::SaveToFileKeepingEveryCharacter(const sys::Path& path,
                                                   const TextEncoding& preferred,
                                                   const sys::SaveOptions& options) const {
  // An encoding that writes UTF-8 with its mark writes the same bytes as the
  // fallback would.
  const bool as_utf8 = WritesUtf8(preferred) && !preferred.Mark().empty();
  try {
    if (!as_utf8 && !KeepsEveryCharacter(control_, preferred))
      return SaveToFile(path, TextEncoding::UTF8(), options);
  } catch (const std::bad_alloc&) {
    return OutOfMemory();
  }
  return SaveToFile(path, preferred, options);
}

}  // namespace dide
