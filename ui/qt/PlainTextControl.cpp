#include "ui/qt/PlainTextControl.h"

#include <sys/mman.h>
#include <unistd.h>
#include <QScrollBar>
#include <QTextCursor>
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

// One part, the whole raw text. Parts taken as a cursor's selections would
// spare the copy of the whole, but the document looks each of its fragments
// up anew for a selection: with a million lines that took a second where
// the copy takes a tenth.
void PlainTextControl::ReadTextInParts(TextPartSink& sink) const {
  const QString raw = edit_.document()->toRawText();
  sink.TakePart(std::u16string_view(reinterpret_cast<const char16_t*>(raw.utf16()),
                                    static_cast<std::size_t>(raw.size())),
                PartBreaks::kParagraphSeparator);
}

bool PlainTextControl::ReplaceText(std::u16string text) {
  const std::optional<std::size_t> lines = LinesIfTheDocumentCanHold(text);
  if (!lines || !RoomForDocument(text.size(), *lines))
    return false;
  QString old_text;
  bool document_touched = false;
  try {
    old_text = edit_.document()->toRawText();
    document_touched = true;
    SetTextInPieces(text);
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

// The document copies what it is given, and with the whole text at once it
// held a copy of it all while `text` held it too. So the text goes in as
// pieces of whole lines, the last first, each put before those already in,
// and each piece's memory is given back as soon as the document has its
// copy: with a million lines that took 90 MB off the peak, and a fifth of
// the time (the document takes pieces faster than one huge text).
// setPlainText takes the last piece, so the document is set up exactly as for
// the whole text (its formats, an empty undo history, not modified); the
// other pieces go in inside one edit block, undo off, laid out once at its
// end. Pieces end after an LF, never between the CR and LF of a pair, so
// the lines come out as from one insertion.
// What is left is the document's own work for each line (Qt 6.4: some
// 12,700 instructions, 3 to 4 us, as much a line with 125,000 lines as with
// a million): a text fragment and a paragraph fragment put into its trees
// one by one, and each time a walk over its cursors that alone costs some
// 1,600 instructions however few there are. Qt has no way to hand it many
// lines at once. Measured against this on a million lines, none of these
// did better: pieces of 64 Ki to 8 Mi units (the same time), the pieces in
// document order at the end (as many instructions, 5 to 10% slower), a
// document of its own filled before the editor takes it (3% faster to
// fill, but taking it costs the editor 0.4 s and 280 MB to lay every line
// out again), and huge pages for the heap.
void PlainTextControl::SetTextInPieces(std::u16string& text) {
  constexpr std::size_t kPieceUnits = std::size_t{2} << 20;
  QTextDocument& document = *edit_.document();
  std::size_t end = text.size();
  auto piece_before = [&](std::size_t at) {
    std::size_t begin = at > kPieceUnits ? at - kPieceUnits : 0;
    while (begin > 0 && text[begin - 1] != u'\n')
      --begin;
    return begin;
  };
  auto as_qstring = [&](std::size_t begin, std::size_t to) {
    // A string that only looks at `text`: no copy of the piece.
    return QString::fromRawData(reinterpret_cast<const QChar*>(text.data() + begin),
                                static_cast<qsizetype>(to - begin));
  };
  std::size_t begin = piece_before(end);
  edit_.setPlainText(as_qstring(begin, end));
  if (begin == 0)
    return;
  GiveBack(text, begin, end);

  // Whatever happens, the edit block ends and undo comes back, so that the
  // document is laid out and usable again.
  struct Restore {
    QTextDocument& document;
    QTextCursor cursor;
    ~Restore() {
      cursor.endEditBlock();
      document.setUndoRedoEnabled(true);
      document.setModified(false);
    }
  } restore{document, QTextCursor(&document)};
  document.setUndoRedoEnabled(false);
  restore.cursor.beginEditBlock();
  for (end = begin; end > 0; end = begin) {
    begin = piece_before(end);
    restore.cursor.setPosition(0);
    restore.cursor.insertText(as_qstring(begin, end));
    GiveBack(text, begin, end);
  }
}

// The memory pages wholly inside text[begin, end) go back to the system;
// `text` is not read there again (it is only destroyed).
void PlainTextControl::GiveBack(std::u16string& text, std::size_t begin, std::size_t end) {
  const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto from = reinterpret_cast<std::uintptr_t>(text.data() + begin);
  const auto to = reinterpret_cast<std::uintptr_t>(text.data() + end);
  const std::uintptr_t first = (from + page - 1) / page * page;
  const std::uintptr_t last = to / page * page;
  if (last > first)
    madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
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
