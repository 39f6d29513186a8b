#include "ui/qt/PlainTextControl.h"

#include <sys/mman.h>
#include <QScrollBar>
#include <QTextDocument>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>
#include <optional>

#include "text/LineBreaks.h"

namespace dide::ui {
namespace {

constexpr char16_t kParagraphSeparator = u'\u2029';
// Qt's document keeps these two for its frames and reads them as paragraph
// ends when text is inserted.
constexpr char16_t kFrameStart = u'\uFDD0';
constexpr char16_t kFrameEnd = u'\uFDD1';

// The number of lines the document will make of `text` (it breaks lines at
// CR LF, and at a lone CR or LF), or nothing when the text holds a character
// that the document would turn into a line break of its own.
std::optional<std::size_t> LinesIfTheDocumentCanHold(std::u16string_view text) {
  std::size_t lines = 1;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == kParagraphSeparator || c == kFrameStart || c == kFrameEnd)
      return std::nullopt;
    if (c == u'\n' || (c == u'\r' && (i + 1 == text.size() || text[i + 1] != u'\n')))
      ++lines;
  }
  return lines;
}

// Qt's text document does not survive running out of memory while it takes
// a text (it crashes inside its block map), so the room it will need is asked
// for first, as one reservation of address space that is given back at once.
// Measured on Qt 6.4 for the whole program: about 4 bytes per code unit and
// 600 bytes per line; the document's share is taken generously.
constexpr std::uint64_t kDocumentBytesPerCodeUnit = 6;
constexpr std::uint64_t kDocumentBytesPerLine = 640;

bool RoomForDocument(std::size_t code_units, std::size_t lines) {
  const std::uint64_t bytes =
      kDocumentBytesPerCodeUnit * code_units + kDocumentBytesPerLine * lines;
  if (bytes > std::numeric_limits<std::size_t>::max() / 2)
    return false;
  void* room = mmap(nullptr, static_cast<std::size_t>(bytes), PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (room == MAP_FAILED)
    return false;
  munmap(room, static_cast<std::size_t>(bytes));
  return true;
}

}  // namespace

std::u16string PlainTextControl::Text() const {
  // toRawText keeps every character as the document holds it; toPlainText
  // would turn no-break spaces into spaces. Its paragraphs end in U+2029.
  const QString raw = edit_.document()->toRawText();
  return ParagraphsToLineBreaks(std::u16string_view(reinterpret_cast<const char16_t*>(raw.utf16()),
                                                    static_cast<std::size_t>(raw.size())));
}

bool PlainTextControl::ReplaceText(std::u16string text) {
  const std::optional<std::size_t> lines = LinesIfTheDocumentCanHold(text);
  if (!lines || !RoomForDocument(text.size(), *lines))
    return false;
  QString old_text;
  bool document_touched = false;
  try {
    old_text = edit_.document()->toRawText();
    // The document reads CR LF as one paragraph break. It copies what it
    // takes, so the string it is given only looks at `text`: no copy of a
    // text of up to hundreds of megabytes, nor the time to make one.
    const QString replacement = QString::fromRawData(reinterpret_cast<const QChar*>(text.data()),
                                                     static_cast<qsizetype>(text.size()));
    document_touched = true;
    edit_.setPlainText(replacement);
  } catch (const std::bad_alloc&) {
    if (!document_touched)
      return false;
    try {
      edit_.setPlainText(old_text);
    } catch (const std::bad_alloc&) {
      edit_.clear();  // not even the old text fits any more
    }
    return false;
  }
  edit_.moveCursor(QTextCursor::Start);
  edit_.horizontalScrollBar()->setValue(0);
  edit_.verticalScrollBar()->setValue(0);
  return true;
}

void PlainTextControl::SuspendRepaint() {
  if (suspended_++ == 0)
    edit_.setUpdatesEnabled(false);
}

void PlainTextControl::ResumeRepaint() {
  if (suspended_ == 0)
    return;
  if (--suspended_ == 0)
    edit_.setUpdatesEnabled(true);  // repaints once
}

}  // namespace dide::ui
