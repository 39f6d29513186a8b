#include "text/Lines.h"

#include <new>

#include "sys/Files.h"
#include "text/Codec.h"
#include "text/ControlText.h"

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

// Whether a file of these bytes, written without a mark, would be taken for
// one that has a mark, and so read back as another text: the ANSI text
// U+F8F3 U+F8F2 is FF FE in code page 932 and would come back as UTF-16.
bool LooksMarked(const TextEncoding& encoding, const sys::ByteBuffer& body) {
  return encoding.Mark().empty() && DetectEncoding(body.Span()).mark_size != 0;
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

sys::Status Lines::LoadFromFile(const sys::Path& path, LoadReport* report) {
  sys::ByteBuffer bytes;
  if (sys::Status read = sys::ReadWholeFile(path, bytes); !read)
    return read;

  // The encoding is recorded before anything is decoded, so it stays
  // recorded when decoding or the control then fails.
  const DetectedEncoding detected = DetectEncoding(bytes.Span());
  encoding_ = detected.encoding;

  try {
    // Decoded with CR LF breaks and cut before any U+0000, which a control
    // never holds.
    ControlText decoded =
        DecodeForControl(*detected.encoding, bytes.Span().subspan(detected.mark_size));
    bytes = sys::ByteBuffer();  // the file's bytes are no longer needed
    std::u16string& text = decoded.text;

    if (text != control_.Text()) {
      control_.SuspendRepaint();
      const bool taken = control_.ReplaceText(std::move(text));
      control_.ResumeRepaint();
      if (!taken)
        return OutOfMemory();
    }
    if (report)
      report->complete = decoded.complete;
  } catch (const std::bad_alloc&) {
    return OutOfMemory();
  }
  return sys::Status::Ok();
}

sys::Status Lines::SaveToFile(const sys::Path& path, const TextEncoding& encoding) const {
  try {
    const EncodedText encoded = Encode(encoding, control_.Text());
    return Write(path, encoding, encoded.bytes);
  } catch (const std::bad_alloc&) {
    return OutOfMemory();
  }
}

sys::Status Lines::SaveToFileKeepingEveryCharacter(const sys::Path& path,
                                                   const TextEncoding& preferred,
                                                   const TextEncoding** used) const {
  try {
    const std::u16string text = control_.Text();
    EncodedText encoded = Encode(preferred, text);
    const TextEncoding* encoding = &preferred;
    if (preferred != TextEncoding::UTF8() &&
        (!encoded.exact || LooksMarked(preferred, encoded.bytes))) {
      encoded = Encode(TextEncoding::UTF8(), text);
      encoding = &TextEncoding::UTF8();
    }
    if (used)
      *used = encoding;
    return Write(path, *encoding, encoded.bytes);
  } catch (const std::bad_alloc&) {
    return OutOfMemory();
  }
}

sys::Status Lines::Write(const sys::Path& path, const TextEncoding& encoding,
                         const sys::ByteBuffer& body) const {
  const std::span<const std::byte> mark =
      WriteBOM() ? encoding.Mark() : std::span<const std::byte>();
  return sys::SaveFileSafely(path, mark, body.Span());
}

}  // namespace dide
