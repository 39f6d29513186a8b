#include "text/Lines.h"

#include <algorithm>
#include <new>

#include "sys/Files.h"
#include "text/ChunkEncoder.h"
#include "text/ControlText.h"
#include "text/DetectEncoding.h"
#include "text/FileBytes.h"
#include "text/TextChunks.h"
#include "text/Utf8FormChunks.h"
#include "text/Utf8FormLoad.h"
#include "util/Fingerprint.h"

namespace dide {
namespace {

constexpr std::u16string_view kLineBreak = u"\r\n";

bool EndsWithLineBreak(std::u16string_view text) {
  return text.size() >= 2 && text.substr(text.size() - 2) == kLineBreak;
}

// The number of lines, a last line that is empty not counted.
std::int32_t CountLines(std::u16string_view text) {
  std::size_t breaks = 0;
  for (std::size_t at = text.find(kLineBreak); at != std::u16string_view::npos;
       at = text.find(kLineBreak, at + 2)) {
    ++breaks;
  }
  const bool last_line_empty = text.empty() || EndsWithLineBreak(text);
  return static_cast<std::int32_t>(breaks + 1 - (last_line_empty ? 1 : 0));
}

// What writing the control's text in one encoding came to.
struct Written {
  sys::Status status;
  // The text cannot be kept in that encoding (see WriteText): nothing that
  // was written counts.
  bool needs_utf8 = false;
};

// Appends the mark of `encoding` when `with_mark`, then the control's text in
// it, chunk by chunk as the control hands it over. With `only_if_kept`, the
// writing stops, needs_utf8 set, at the first chunk that shows the text would
// not come back as it is: a character that the encoding cannot write as
// itself, or, for an encoding without a mark, first bytes that read as a
// mark (the ANSI text U+F8F3 U+F8F2 is FF FE in code page 932 and would come
// back as UTF-16).
Written WriteText(const TextControl& control, const TextEncoding& encoding, bool with_mark,
                  bool only_if_kept, sys::ContentSink& sink) {
  Written written;
  if (with_mark) {
    if (written.status = sink.Append(encoding.Mark()); !written.status)
      return written;
  }
  // The first bytes of the text, as many as a mark can have, until they are
  // known to be no mark.
  std::byte first[3];
  std::size_t first_size = 0;
  bool first_checked = !only_if_kept || !encoding.Mark().empty();
  auto check_first = [&] {
    first_checked = true;
    written.needs_utf8 = DetectEncoding(std::span(first, first_size)).mark_size != 0;
  };

  // Each chunk's bytes, and whether every character so far was written as
  // itself.
  auto take = [&](std::span<const std::byte> bytes, bool exact) {
    if (only_if_kept && !exact) {
      written.needs_utf8 = true;
      return false;
    }
    if (!first_checked) {
      const std::size_t more = std::min(bytes.size(), sizeof first - first_size);
      std::copy_n(bytes.begin(), more, first + first_size);
      first_size += more;
      if (first_size == sizeof first)
        check_first();
      if (written.needs_utf8)
        return false;
    }
    written.status = sink.Append(bytes);
    return written.status.IsOk();
  };

  if (control.Form() == TextForm::kUtf8) {
    if (!EncodeUtf8FormInChunks(control.Utf8Text(), encoding, take) || !written.status)
      return written;
  } else {
    ChunkEncoder encoder(encoding);
    TextChunks chunks(TextChunks::kSaveChunkUnits, [&](std::u16string_view chunk) {
      const std::span<const std::byte> bytes = encoder.Encode(chunk);
      return take(bytes, encoder.Exact());
    });
    control.ReadTextInParts(chunks);
    if (!chunks.Finish() || !written.status)
      return written;
  }
  if (!first_checked)
    check_first();  // a text shorter than a mark
  return written;
}

sys::Status OutOfMemory() {
  return sys::Status(sys::ErrorKind::kOutOfMemory, 0);
}

}  // namespace

void Lines::Clear() {
  if (!control_.Text().empty())
    control_.ReplaceText(std::u16string());
}

std::int32_t Lines::Add(std::u16string_view line) {
  std::u16string text = control_.Text();
  const std::int32_t index = CountLines(text);
  if (text.empty() || EndsWithLineBreak(text)) {
    text.append(line).append(kLineBreak);
  } else if (line.empty()) {
    // Two breaks, so that the new empty line is counted.
    text.append(kLineBreak).append(kLineBreak);
  } else {
    text.append(kLineBreak).append(line);
  }
  control_.ReplaceText(std::move(text));
  return index;
}

std::int32_t Lines::Count() const {
  return CountLines(control_.Text());
}

std::u16string Lines::operator[](std::int32_t i) const {
  const std::u16string text = control_.Text();
  if (i < 0 || i >= CountLines(text))
    return std::u16string();
  std::size_t start = 0;
  for (std::int32_t line = 0; line < i; ++line)
    start = text.find(kLineBreak, start) + 2;
  std::size_t end = text.find(kLineBreak, start);
  if (end == std::u16string::npos)
    end = text.size();
  const std::size_t length = std::min<std::size_t>(end - start, kMaxLineLength);
  return text.substr(start, length);
}

sys::Status Lines::LoadFromFile(const sys::Path& path, LoadReport* report, std::size_t at_most) {
  ByteBuffer bytes;
  bool cut = false;
  if (sys::Status read = sys::ReadFileStart(path, at_most, bytes, cut); !read)
    return read;
  if (report) {
    report->file_size = bytes.Size();
    report->file_fingerprint = FingerprintOf(bytes.Span());
  }

  // The encoding is recorded before anything is decoded, so it stays
  // recorded when decoding or the control then fails.
  const DetectedEncoding detected = DetectEncoding(bytes.Span());
  encoding_ = detected.encoding;
  std::span<std::byte> body = bytes.Span().subspan(detected.mark_size);
  if (cut)
    body = body.first(EndOfLastLine(body, *detected.encoding));
  const bool utf16 = *detected.encoding == TextEncoding::Unicode() ||
                     *detected.encoding == TextEncoding::BigEndianUnicode();
  const bool odd_byte = utf16 && body.size() % 2 != 0;
  if (report) {
    report->odd_byte = odd_byte;
    report->lone_surrogate =
        utf16 && HoldsLoneSurrogate(body, *detected.encoding == TextEncoding::Unicode());
  }
  const bool whole = !cut && !odd_byte;

  try {
    if (control_.Form() == TextForm::kUtf8) {
      // Decoded straight into the control's own form, in pieces. The
      // control draws again however the load ends, also when memory runs
      // out on the way.
      struct Repaint {
        TextControl& control;
        ~Repaint() { control.ResumeRepaint(); }
      };
      control_.SuspendRepaint();
      const Repaint repaint{control_};
      const Utf8FormLoadResult loaded = LoadUtf8Form(*detected.encoding, body, control_);
      if (!loaded.taken)
        return OutOfMemory();
      if (report)
        report->complete = loaded.complete && whole;
      return sys::Status::Ok();
    }
    // Decoded with CR LF breaks and cut before any U+0000, which a control
    // never holds.
    ControlText decoded = DecodeForControl(*detected.encoding, body);
    bytes = ByteBuffer();  // the file's bytes are no longer needed
    std::u16string& text = decoded.text;

    if (text != control_.Text()) {
      control_.SuspendRepaint();
      const bool taken = control_.ReplaceText(std::move(text));
      control_.ResumeRepaint();
      if (!taken)
        return OutOfMemory();
    }
    if (report)
      report->complete = decoded.complete && whole;
  } catch (const std::bad_alloc&) {
    return OutOfMemory();
  }
  return sys::Status::Ok();
}

sys::Status Lines::SaveToFile(const sys::Path& path, const TextEncoding& encoding) const {
  try {
    return sys::SaveFileSafely(path, [&](sys::ContentSink& sink) {
      return WriteText(control_, encoding, WriteBOM(), false, sink).status;
    });
  } catch (const std::bad_alloc&) {
    return OutOfMemory();
  }
}

sys::Status Lines::SaveToFileIfItHolds(const sys::Path& path, const TextEncoding& encoding,
                                       bool& held) const {
  held = true;
  try {
    const sys::Status status = sys::SaveFileSafely(path, [&](sys::ContentSink& sink) {
      const Written written =
          WriteText(control_, encoding, WriteBOM(), encoding != TextEncoding::UTF8(), sink);
      held = !written.needs_utf8;
      // A failure leaves the file as it was.
      return held ? written.status : sys::Status(sys::ErrorKind::kIo, 0);
    });
    return held ? status : sys::Status::Ok();
  } catch (const std::bad_alloc&) {
    return OutOfMemory();
  }
}

sys::Status Lines::SaveToFileKeepingEveryCharacter(const sys::Path& path,
                                                   const TextEncoding& preferred,
                                                   const TextEncoding** used) const {
  const TextEncoding* encoding = &preferred;
  sys::Status status;
  try {
    status = sys::SaveFileSafely(path, [&](sys::ContentSink& sink) {
      const bool only_if_kept = preferred != TextEncoding::UTF8();
      const Written written = WriteText(control_, preferred, WriteBOM(), only_if_kept, sink);
      if (!written.needs_utf8)
        return written.status;
      // Rare: the file begins again, in UTF-8 with its mark.
      encoding = &TextEncoding::UTF8();
      if (sys::Status restarted = sink.Restart(); !restarted)
        return restarted;
      return WriteText(control_, TextEncoding::UTF8(), WriteBOM(), false, sink).status;
    });
  } catch (const std::bad_alloc&) {
    status = OutOfMemory();
  }
  if (used)
    *used = encoding;
  return status;
}

}  // namespace dide
