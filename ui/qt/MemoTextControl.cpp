/*
 * Decodes the editor's UTF-8 buffer into UTF-16, and loads new text the other way through a
 * reserve, append and commit sequence. The decoder judges one character at a time and leaves it to
 * the reader what an ill-formed byte becomes. Repaint suspension is a nesting count, so each
 * suspend needs its own resume.
 */
#include "ui/qt/MemoTextControl.h"

#include <cstdint>
#include <string_view>

namespace dide::ui {
namespace {

constexpr char16_t kReplacement = u'\uFFFD';

// The length of the generalised UTF-8 sequence at the start of `bytes` (a
// surrogate's three-byte form included) and its value, or 0 when it is
// ill-formed.
std::size_t Sequence(std::string_view bytes, char32_t& value) {
  // Plain char may be signed, and bytes from 0x80 up would then compare as negative.
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = b(0);
  std::size_t length = 0;
  char32_t min = 0;
  if (lead < 0x80) {
    value = lead;
    return 1;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
    min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
    min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
    min = 0x10000;
  } else {
    return 0;
  }
  if (bytes.size() < length)
    return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((b(i) & 0xC0) != 0x80)
      return 0;
    value = (value << 6) | (b(i) & 0x3F);
  }
  // The minimum refuses overlong forms: E0 80 80 gives 0, below 0x800. The upper bound refuses F4
  // 90 80 80, which gives 0x110000.
  return value >= min && value <= 0x10FFFF ? length : 0;
}

}  // namespace

std::optional<std::span<const std::byte>> MemoTextControl::OwnFormBytes() const {
  return std::as_bytes(std::span(memo_.Utf8Text()));
}

std::u16string MemoTextControl::Text() const {
  std::string_view bytes = memo_.Utf8Text();
  bytes = bytes.substr(0, bytes.find('\0'));
  std::u16string text;
  // Enough for the whole result: no sequence yields more UTF-16 units than it has bytes.
  text.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    char32_t c = 0;
    const std::size_t length = Sequence(bytes.substr(i), c);
    if (length == 0) {
      text += kReplacement;
      // Only one byte is skipped, so a good character behind a broken lead survives: E2 41 reads
      // as U+FFFD, then "A".
      ++i;
      continue;
    }
    i += length;
    if (c > 0xFFFF) {
      // U+1F600 leaves 0xF600 after the subtraction, which splits into 0x3D and 0x200: D83D DE00.
      text += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      text += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      text += static_cast<char16_t>(c);
    }
  }
  return text;
}

bool MemoTextControl::ReplaceText(std::u16string text) {
  QByteArray utf8;
  try {
    utf8 = ControlUtf8(QStringView(text.data(), static_cast<qsizetype>(text.size())));
  } catch (const std::bad_alloc&) {
    return false;
  }
  text = std::u16string();  // its memory back before the control takes a copy
  const std::unique_ptr<Memo::TextLoad> load = memo_.BeginTextLoad();
  return load->Reserve(static_cast<std::size_t>(utf8.size())) &&
         load->Append(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size()))) &&
         load->Commit();
}

void MemoTextControl::SuspendRepaint() {
  if (suspended_++ == 0)
    memo_.setUpdatesEnabled(false);
}

void MemoTextControl::ResumeRepaint() {
  if (suspended_ == 0)
    return;
  if (--suspended_ == 0)
    memo_.setUpdatesEnabled(true);  // repaints once
}

}  // namespace dide::ui
