/*
 * Answers accessibility queries about a Memo and sends Qt accessibility events for its edits,
 * caret moves and selection. Scintilla counts in UTF-8 bytes while Qt's text interface counts in
 * UTF-16 units, so offsets pass through OffsetIn and PositionIn, which rest on Scintilla's
 * per-line UTF-16 index and count only within one line. The factory, once installed, hands Qt a
 * MemoAccessible for each Memo it asks about; that object keeps no copy of the text and asks the
 * control on each call. The two Tell functions report after the fact, and stay silent while nobody
 * listens or the control is hidden.
 */
#include "ui/qt/MemoAccessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <string_view>

#include "ui/qt/Memo.h"

namespace dide::ui {
namespace {

using Sci = QsciScintillaBase;

long Send(const Memo& memo, unsigned int message, unsigned long w = 0, long l = 0) {
  return memo.SendScintilla(message, w, l);
}

// The UTF-16 index of the document's line starts, made once per document.
void IndexLines(const Memo& memo) {
  // The index belongs to the document, and a load brings in a new one, so it is looked for on each
  // call rather than remembered here. Scintilla counts allocations by reference, so allocating
  // without this test would add a reference with each query.
  if (!(Send(memo, Sci::SCI_GETLINECHARACTERINDEX) & Sci::SC_LINECHARACTERINDEX_UTF16))
    Send(memo, Sci::SCI_ALLOCATELINECHARACTERINDEX, Sci::SC_LINECHARACTERINDEX_UTF16);
}

// The UTF-16 offset where a line starts; past the last line, the text's end.
long LineOffsetIn(const Memo& memo, long line) {
  IndexLines(memo);
  const long lines = Send(memo, Sci::SCI_GETLINECOUNT);
  // A line past the last has no index entry, so the last line's start plus its own length is
  // taken. The recursion goes one level deep, as last is below lines. This lets callers use line +
  // 1 as the end of any line.
  if (line >= lines) {
    const long last = lines - 1;
    const long start = Send(memo, Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(last));
    return LineOffsetIn(memo, last) + Send(memo, Sci::SCI_COUNTCODEUNITS,
                                           static_cast<unsigned long>(start),
                                           Send(memo, Sci::SCI_GETLENGTH));
  }
  return Send(memo, Sci::SCI_INDEXPOSITIONFROMLINE, static_cast<unsigned long>(line),
              Sci::SC_LINECHARACTERINDEX_UTF16);
}

// A byte position as a UTF-16 offset, and back.
int OffsetIn(const Memo& memo, long position) {
  const long line = Send(memo, Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(position));
  const long start = Send(memo, Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
  return static_cast<int>(LineOffsetIn(memo, line) + Send(memo, Sci::SCI_COUNTCODEUNITS,
                                                          static_cast<unsigned long>(start),
                                                          position));
}

long PositionIn(const Memo& memo, int offset) {
  IndexLines(memo);
  // Zero and negative offsets all mean the start of the text. With the clamp at the other end,
  // callers get a usable position for any offset.
  if (offset <= 0)
    return 0;
  const long line = Send(memo, Sci::SCI_LINEFROMINDEXPOSITION, static_cast<unsigned long>(offset),
                         Sci::SC_LINECHARACTERINDEX_UTF16);
  const long start = Send(memo, Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
  const long position = Send(memo, Sci::SCI_POSITIONRELATIVECODEUNITS,
                             static_cast<unsigned long>(start), offset - LineOffsetIn(memo, line));
  // Past the end, Scintilla answers 0: the end is meant.
  return position == 0 && offset > 0 ? Send(memo, Sci::SCI_GETLENGTH) : position;
}

class MemoAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit MemoAccessible(Memo* memo) : QAccessibleWidget(memo, QAccessible::EditableText) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    // The result is a void pointer and the class has two bases, so the cast must pick the text
    // interface's part of the object; a plain this would point at the wrong one.
    if (type == QAccessible::TextInterface)
      return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.editable = true;
    state.multiLine = true;
    state.selectableText = true;
    return state;
  }

  void selection(int index, int* start, int* end) const override {
    *start = *end = 0;
    // There is at most one selection, with index 0; any other index, or a bare caret, gives the
    // empty range 0 to 0. The caret may stand before the anchor, so the two are put in order
    // below.
    if (index != 0 || selectionCount() == 0)
      return;
    const long caret = Send(Sci::SCI_GETCURRENTPOS);
    const long anchor = Send(Sci::SCI_GETANCHOR);
    *start = Offset(std::min(caret, anchor));
    *end = Offset(std::max(caret, anchor));
  }
  int selectionCount() const override { return Send(Sci::SCI_GETSELECTIONEMPTY) ? 0 : 1; }
  void addSelection(int start, int end) override { setSelection(0, start, end); }
  void removeSelection(int index) override {
    // Only the selection goes, collapsed onto the caret; the text stays.
    if (index == 0)
      Send(Sci::SCI_SETEMPTYSELECTION, static_cast<unsigned long>(Send(Sci::SCI_GETCURRENTPOS)));
  }
  void setSelection(int, int start, int end) override {
    // The index is ignored, so addSelection replaces the current selection too. The anchor goes to
    // start and the caret to end.
    Send(Sci::SCI_SETSEL, static_cast<unsigned long>(Position(start)), Position(end));
  }
  int cursorPosition() const override { return Offset(Send(Sci::SCI_GETCURRENTPOS)); }
  void setCursorPosition(int offset) override {
    Send(Sci::SCI_SETEMPTYSELECTION, static_cast<unsigned long>(Position(offset)));
  }

  // Named by its window, as a plain window's only editor is.
  QString text(QAccessible::Text t) const override {
    const QString own = QAccessibleWidget::text(t);
    if (t != QAccessible::Name || !own.isEmpty())
      return own;
    return Edit().window()->windowTitle();
  }
  QString text(int start, int end) const override {
    // Offsets become byte positions before the view is cut: in "a😀b", offsets 1 to 3 are bytes 1
    // to 5. Offsets out of range are clamped, and an empty or reversed range gives an empty
    // string. The result is a copy, as the view holds only until the text changes.
    const long from = Position(start);
    const long to = Position(end);
    if (to <= from)
      return QString();
    const std::string_view all = Edit().Utf8Text();
    return QString::fromUtf8(all.data() + from, static_cast<qsizetype>(to - from));
  }
  int characterCount() const override {
    Index();
    // Counts the units of the last line only, and takes the rest from the index: "ab", CR LF, "cd"
    // is 4 + 2 = 6.
    const long last = Send(Sci::SCI_GETLINECOUNT) - 1;
    const long start = Send(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(last));
    return static_cast<int>(LineOffset(last) + Send(Sci::SCI_COUNTCODEUNITS,
                                                    static_cast<unsigned long>(start),
                                                    Send(Sci::SCI_GETLENGTH)));
  }
  QRect characterRect(int offset) const override {
    const long at = Position(offset);
    const int x = static_cast<int>(Send(Sci::SCI_POINTXFROMPOSITION, 0ul, at));
    const int y = static_cast<int>(Send(Sci::SCI_POINTYFROMPOSITION, 0ul, at));
    const int height = static_cast<int>(
        Send(Sci::SCI_TEXTHEIGHT, static_cast<unsigned long>(Send(
                                      Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(at)))));
    const long next = Send(Sci::SCI_POSITIONAFTER, static_cast<unsigned long>(at));
    // At a line's end the next position is on the following line, further left, and at the text's
    // end it is the same position; the least width of 1 covers both.
    const int width =
        std::max(1, static_cast<int>(Send(Sci::SCI_POINTXFROMPOSITION, 0ul, next)) - x);
    const QPoint origin = Edit().viewport()->mapToGlobal(QPoint(x, y));
    return QRect(origin, QSize(width, height));
  }
  int offsetAtPoint(const QPoint& point) const override {
    const QPoint local = Edit().viewport()->mapFromGlobal(point);
    const long at = Send(Sci::SCI_POSITIONFROMPOINTCLOSE, static_cast<unsigned long>(local.x()),
                         static_cast<long>(local.y()));
    // Scintilla answers -1 for a point not close to any text, and that is passed on rather than
    // turned into an offset.
    return at < 0 ? -1 : Offset(at);
  }
  void scrollToSubstring(int start, int end) override {
    // Scintilla takes the secondary position first and the primary second, so the start is
    // favoured when the range does not fit the view.
    Send(Sci::SCI_SCROLLRANGE, static_cast<unsigned long>(Position(end)), Position(start));
  }
  QString attributes(int offset, int* start, int* end) const override {
    // One run without attributes: the text has no styles. It is told as the
    // offset's line, which needs no count of the whole text.
    const long line = Send(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(Position(offset)));
    *start = static_cast<int>(LineOffset(line));
    *end = static_cast<int>(LineOffset(line + 1));
    return QString();
  }

  // The boundaries are looked for in the offset's line; a text never asks
  // the boundary finder about more than one line.
  QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                       int* end) const override {
    *start = *end = -1;
    if (type == QAccessible::NoBoundary) {
      *start = 0;
      *end = characterCount();
      return text(0, *end);
    }
    const int count = characterCount();
    if (offset < 0 || offset > count)
      return QString();
    // The caret after the last character belongs to no unit, so the last character's unit is given
    // instead. In an empty text the offset stays 0 and the result is the empty range 0 to 0.
    if (offset == count && offset > 0)
      --offset;
    const long line = Send(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(Position(offset)));
    const int line_start = static_cast<int>(LineOffset(line));
    const int line_end = std::min(count, static_cast<int>(LineOffset(line + 1)));
    const QString whole = text(line_start, line_end);
    // Lines never wrap, so a line and a paragraph are the same thing here. The range runs to the
    // next line's start and so takes in the line break.
    if (type == QAccessible::LineBoundary || type == QAccessible::ParagraphBoundary) {
      *start = line_start;
      *end = line_end;
      return whole;
    }
    const QTextBoundaryFinder::BoundaryType kind =
        type == QAccessible::CharBoundary   ? QTextBoundaryFinder::Grapheme
        : type == QAccessible::WordBoundary ? QTextBoundaryFinder::Word
                                            : QTextBoundaryFinder::Sentence;
    QTextBoundaryFinder finder(kind, whole);
    const int at = offset - line_start;
    finder.setPosition(at);
    int from = finder.isAtBoundary() ? at : static_cast<int>(finder.toPreviousBoundary());
    finder.setPosition(at);
    int to = static_cast<int>(finder.toNextBoundary());
    from = std::max(0, from);
    if (to < 0)
      to = static_cast<int>(whole.size());
    *start = line_start + from;
    *end = line_start + to;
    return whole.mid(from, to - from);
  }
  QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                           int* end) const override {
    int at_start = 0;
    int at_end = 0;
    textAtOffset(offset, type, &at_start, &at_end);
    // Covers a unit at the start of the text and, through -1, an offset out of range. Otherwise
    // the unit holding the character just before this one is taken: for lines in "ab", CR LF,
    // "cd", offset 5 starts at 4, so offset 3 gives 0 to 4.
    if (at_start <= 0) {
      *start = *end = -1;
      return QString();
    }
    return textAtOffset(at_start - 1, type, start, end);
  }
  QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                          int* end) const override {
    int at_start = 0;
    int at_end = 0;
    textAtOffset(offset, type, &at_start, &at_end);
    if (at_end < 0 || at_end >= characterCount()) {
      *start = *end = -1;
      return QString();
    }
    return textAtOffset(at_end, type, start, end);
  }

 private:
  Memo& Edit() const { return *static_cast<Memo*>(widget()); }

  long Send(unsigned int message, unsigned long w = 0, long l = 0) const {
    return Edit().SendScintilla(message, w, l);
  }
  long LineOffset(long line) const { return LineOffsetIn(Edit(), line); }
  int Offset(long position) const { return OffsetIn(Edit(), position); }
  long Position(int offset) const { return PositionIn(Edit(), offset); }
  void Index() const { IndexLines(Edit()); }
};

QAccessibleInterface* MemoAccessibleFactory(const QString&, QObject* object) {
  // The class name Qt passes is of no use: Memo declares no Q_OBJECT, so its meta-object carries
  // the base's name. A null answer leaves other objects to Qt's other factories.
  if (auto* memo = dynamic_cast<Memo*>(object))
    return new MemoAccessible(memo);
  return nullptr;
}

// A control that is not shown is not in the accessibility tree.
bool Heard(const Memo& memo) {
  return QAccessible::isActive() && !memo.isHidden();
}

}  // namespace

void TellScreenReadersOfTheEdit(Memo& memo, const Memo::Edit& edit) {
  if (!Heard(memo))
    return;
  // The edit is already made, but the text before its position is unchanged, so the offset holds
  // for the removed and the inserted text alike.
  const int offset = OffsetIn(memo, static_cast<long>(edit.position));
  // Read as text() reads the control's bytes.
  const auto text = [](std::string_view bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
  };
  if (!edit.removed.empty()) {
    QAccessibleTextRemoveEvent removed(&memo, offset, text(edit.removed));
    QAccessible::updateAccessibility(&removed);
  }
  if (!edit.inserted.empty()) {
    QAccessibleTextInsertEvent inserted(&memo, offset, text(edit.inserted));
    QAccessible::updateAccessibility(&inserted);
  }
}

void TellScreenReadersOfTheCaret(Memo& memo) {
  if (!Heard(memo))
    return;
  const long caret = Send(memo, Sci::SCI_GETCURRENTPOS);
  const long anchor = Send(memo, Sci::SCI_GETANCHOR);
  const int caret_offset = OffsetIn(memo, caret);
  if (caret != anchor) {
    const int anchor_offset = OffsetIn(memo, anchor);
    QAccessibleTextSelectionEvent selection(&memo, std::min(caret_offset, anchor_offset),
                                            std::max(caret_offset, anchor_offset));
    // The range above is in order, so the caret's end has to be told apart: anchor 7 and caret 3
    // give 3 to 7 with the cursor at 3.
    selection.setCursorPosition(caret_offset);
    QAccessible::updateAccessibility(&selection);
    return;
  }
  QAccessibleTextCursorEvent moved(&memo, caret_offset);
  QAccessible::updateAccessibility(&moved);
}

void InstallMemoAccessibility() {
  // The static's initialiser runs once, so repeated calls install one factory. Qt keeps the
  // interface it first gets for an object, so this must come before any Memo is asked for its own.
  static const bool installed = [] {
    QAccessible::installFactory(MemoAccessibleFactory);
    return true;
  }();
  (void)installed;
}

}  // namespace dide::ui
