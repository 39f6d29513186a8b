#include "ui/qt/Memo.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMimeData>
#include <QStringList>
#include <QStringView>
#include <QStyleHints>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "text/Utf16Form.h"
#include "text/Utf8Form.h"
#include "ui/Design.h"
#include "ui/qt/MemoAccessible.h"
#include "ui/qt/MemoKeyMap.h"
#include "ui/qt/MemoRuns.h"
#include "ui/qt/ScintillaLoader.h"

namespace dide::ui {

namespace {

using Sci = QsciScintillaBase;

// The first of the editor's families that the system has, so that Scintilla,
// which takes one family, gets a Japanese one.
QString InstalledFamily(const QFont& font) {
  const QStringList families = font.families();
  for (const QString& family : families) {
    if (QFontDatabase::hasFamily(family))
      return family;
  }
  return families.isEmpty() ? font.family() : families.front();
}

// A text as the control holds it (text/Utf16Form.h).
QString ControlForm(const QString& text) {
  const std::u16string held = TextForControl(
      {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())});
  return QString(reinterpret_cast<const QChar*>(held.data()), static_cast<qsizetype>(held.size()));
}

// The label of a context menu entry with its keys, as Qt's own text
// controls write it.
QString MenuLabel(const char* text, QKeySequence::StandardKey keys) {
  QString label = QCoreApplication::translate("QWidgetTextControl", text);
  if (keys != QKeySequence::UnknownKey &&
      !QCoreApplication::testAttribute(Qt::AA_DontShowShortcutsInContextMenus) &&
      QGuiApplication::styleHints()->showShortcutsInContextMenus())
    label += u'\t' + QKeySequence(keys).toString(QKeySequence::NativeText);
  return label;
}

// A text in the control's UTF-8 form (a lone surrogate in the generalised
// three-byte form), by the text layer's conversion, so that a paste makes the
// same bytes as a load of the same text.
QByteArray ControlUtf8(QStringView text) {
  QByteArray out(3 * text.size(), Qt::Uninitialized);
  const unsigned char* end = Utf8FormFromUtf16(reinterpret_cast<const char16_t*>(text.utf16()),
                                               static_cast<std::size_t>(text.size()),
                                               reinterpret_cast<unsigned char*>(out.data()));
  out.truncate(
      static_cast<qsizetype>(end - reinterpret_cast<const unsigned char*>(out.constData())));
  return out;
}

// "メイリオ" at 13 pixels, with a Japanese font of the system where Meiryo is
// not installed.
QFont MemoFont() {
  QFont font;
  font.setFamilies(
      QStringList{QString::fromUtf16(kEditorFontFamily), QStringLiteral("Noto Sans CJK JP")});
  font.setPixelSize(kEditorFontPixels);
  font.setWeight(QFont::Normal);
  font.setStyle(QFont::StyleNormal);
  return font;
}

}  // namespace

Memo::Memo(QWidget* parent) : QsciScintillaBase(parent) {
  // Scintilla's own interface counts characters from the start of the text
  // at every update; this one, installed after it, is asked first.
  InstallMemoAccessibility();
  // A document without style bytes: no lexer ever styles this text, and
  // they would double the memory of a big one.
  const long document = SendScintilla(SCI_CREATEDOCUMENT, 0ul, long{SC_DOCUMENTOPTION_STYLES_NONE});
  if (document != 0) {
    SendScintilla(SCI_SETDOCPOINTER, 0ul, reinterpret_cast<void*>(document));
    SendScintilla(SCI_RELEASEDOCUMENT, 0ul, reinterpret_cast<void*>(document));
  }
  ApplyDocumentSettings();
  ApplyViewSettings();
  connect(this, &QsciScintillaBase::SCN_UPDATEUI, this, [this](int updated) {
    if (updated & (SC_UPDATE_CONTENT | SC_UPDATE_SELECTION))
      TellScreenReadersOfTheCaret(*this);
  });
  pending_timer_.setSingleShot(true);
  pending_timer_.setInterval(0);
  connect(&pending_timer_, &QTimer::timeout, this, [this] { TellPendingEdit(); });
  ListenToEdits([this](const Edit& edit) { TellScreenReadersOfTheEdit(*this, edit); });
  connect(this, &QsciScintillaBase::SCN_MODIFIED, this,
          [this](int position, int type, const char*, int length, int, int, int, int, int, int) {
            OnModified(position, type, length);
          });
}

Memo::~Memo() = default;

void Memo::ApplyDocumentSettings() {
  SendScintilla(SCI_SETCODEPAGE, long{SC_CP_UTF8});
  SendScintilla(SCI_SETEOLMODE, long{SC_EOL_CRLF});
  SendScintilla(SCI_SETUNDOCOLLECTION, 1l);
}

void Memo::ApplyViewSettings() {
  TellEdits(!edit_listeners_.empty());
  // Only a plain text control's keys (see keyPressEvent).
  SendScintilla(SCI_CLEARALLCMDKEYS);
  for (unsigned long margin = 0; margin < 5; ++margin)
    SendScintilla(SCI_SETMARGINWIDTHN, margin, 0l);
  SendScintilla(SCI_SETMARGINLEFT, 0ul, 4l);
  SendScintilla(SCI_SETMULTIPLESELECTION, 0l);
  SendScintilla(SCI_SETRECTANGULARSELECTIONMODIFIER, long{SCMOD_SUPER});

  // Scintilla takes a family name and a size in points; setFont would pass
  // the family as Latin-1 and round the size. 13 pixels at the screen's
  // density (9.75 points at 96 dots an inch).
  const QFont font = MemoFont();
  setFont(font);
  const QByteArray family = InstalledFamily(font).toUtf8();
  const double points = kEditorFontPixels * 72.0 / std::max(1, logicalDpiY());
  SendScintilla(SCI_STYLESETFONT, static_cast<uintptr_t>(STYLE_DEFAULT), family.constData());
  SendScintilla(SCI_STYLESETSIZEFRACTIONAL, static_cast<unsigned long>(STYLE_DEFAULT),
                std::lround(points * static_cast<double>(SC_FONT_SIZE_MULTIPLIER)));
  const QPalette colours = palette();
  SendScintilla(SCI_STYLESETFORE, static_cast<unsigned long>(STYLE_DEFAULT),
                colours.color(QPalette::Active, QPalette::Text));
  SendScintilla(SCI_STYLESETBACK, static_cast<unsigned long>(STYLE_DEFAULT),
                colours.color(QPalette::Active, QPalette::Base));
  SendScintilla(SCI_STYLECLEARALL);
  SendScintilla(SCI_SETSELFORE, 1ul, colours.color(QPalette::Active, QPalette::HighlightedText));
  SendScintilla(SCI_SETSELBACK, 1ul, colours.color(QPalette::Active, QPalette::Highlight));
  SendScintilla(SCI_SETCARETFORE, colours.color(QPalette::Active, QPalette::Text));

  // Both scroll bars always; the horizontal range grows with the widest
  // line drawn, and starts at the widest lines of a new text.
  SendScintilla(SCI_SETHSCROLLBAR, 1l);
  SendScintilla(SCI_SETVSCROLLBAR, 1l);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  SendScintilla(SCI_SETSCROLLWIDTHTRACKING, 1l);
  SendScintilla(SCI_SETSCROLLWIDTH, 1l);

  setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  ShowSelection(false);  // it has no focus yet
}

void Memo::ShowSelection(bool shown) {
  SendScintilla(SCI_HIDESELECTION, shown ? 0l : 1l);
}

void Memo::ListenToEdits(std::function<void(const Edit&)> listener) {
  edit_listeners_.push_back(std::move(listener));
  TellEdits(true);
}

// Scintilla is asked only for the notices before a change: QScintilla
// answers each notice after one by counting the characters from the start
// of the text, for a screen reader, whether one listens or not. An edit is
// told once the next notice comes, its step ends or the event loop is back,
// if the text's length shows that it was made.
void Memo::TellEdits(bool told) {
  TellPendingEdit();
  const long kinds = SC_MOD_BEFOREINSERT | SC_MOD_BEFOREDELETE;
  SendScintilla(SCI_SETMODEVENTMASK, told ? kinds : 0l);
}

void Memo::OnModified(int position, int type, int length) {
  if (!(type & (SC_MOD_BEFOREINSERT | SC_MOD_BEFOREDELETE)) || length <= 0)
    return;
  TellPendingEdit();
  const long now = SendScintilla(SCI_GETLENGTH);
  pending_.position = static_cast<std::size_t>(position);
  pending_.removed.clear();
  pending_.inserted = static_cast<std::size_t>(length);
  pending_.length_after = now + length;
  if (type & SC_MOD_BEFOREDELETE) {
    // Its bytes, while they are still there.
    const std::string_view removed = Range(pending_.position, pending_.inserted);
    if (removed.size() != pending_.inserted)
      return;
    pending_.removed.assign(removed);
    pending_.inserted = 0;
    pending_.length_after = now - length;
  }
  pending_.waiting = true;
  pending_timer_.start();
}

void Memo::TellPendingEdit() {
  if (!pending_.waiting)
    return;
  pending_.waiting = false;
  if (SendScintilla(SCI_GETLENGTH) != pending_.length_after)
    return;  // the change was not made (out of memory)
  const Edit edit{pending_.position, pending_.removed, Range(pending_.position, pending_.inserted)};
  for (const auto& listener : edit_listeners_)
    listener(edit);
}

// Bytes of the text in place; only a range that spans the buffer's gap moves it.
std::string_view Memo::Range(std::size_t position, std::size_t size) const {
  if (size == 0)
    return {};
  const auto* bytes = reinterpret_cast<const char*>(SendScintilla(
      SCI_GETRANGEPOINTER, static_cast<unsigned long>(position), static_cast<long>(size)));
  return bytes ? std::string_view(bytes, size) : std::string_view();
}

template <typename Step>
void Memo::Guarded(Step&& step) {
  try {
    step();
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  if (SendScintilla(SCI_GETSTATUS) != SC_STATUS_OK)
    SendScintilla(SCI_SETSTATUS, long{SC_STATUS_OK});
  TellPendingEdit();
}

std::unique_ptr<Memo::TextLoad> Memo::BeginTextLoad() {
  return std::unique_ptr<TextLoad>(new TextLoad(*this));
}

std::string_view Memo::Utf8Text() const {
  const long length = SendScintilla(SCI_GETLENGTH);
  if (length <= 0)
    return {};
  const auto* text = static_cast<const char*>(SendScintillaPtrResult(SCI_GETCHARACTERPOINTER));
  return std::string_view(text, static_cast<std::size_t>(length));
}

Memo::TextLoad::~TextLoad() {
  if (loader_)
    loader_->Release();
  memo_.TellEdits(!memo_.edit_listeners_.empty());
}

bool Memo::TextLoad::Start(std::size_t bytes) {
  if (loader_ || failed_)
    return !failed_;
  if (bytes > static_cast<std::size_t>(PTRDIFF_MAX) / 2) {
    failed_ = true;
    return false;
  }
  memo_.TellEdits(false);
  try {
    // Two bytes more: the document grows (a copy of it all) when its last
    // piece would fill it, and again for the NUL that Utf8Text reads after it.
    const long made = memo_.SendScintilla(SCI_CREATELOADER, static_cast<unsigned long>(bytes + 2),
                                          long{SC_DOCUMENTOPTION_STYLES_NONE});
    loader_ = reinterpret_cast<ILoader*>(made);
  } catch (const std::exception&) {
    loader_ = nullptr;
  }
  failed_ = loader_ == nullptr;
  return !failed_;
}

bool Memo::TextLoad::Reserve(std::size_t bytes) {
  return Start(bytes);
}

void Memo::TextLoad::Discard() {
  if (loader_)
    loader_->Release();
  loader_ = nullptr;
}

bool Memo::TextLoad::Append(std::string_view utf8) {
  if (!Start(utf8.size()))
    return false;
  if (utf8.empty())
    return true;
  int status = SC_STATUS_FAILURE;
  try {
    status = loader_->AddData(utf8.data(), static_cast<std::ptrdiff_t>(utf8.size()));
  } catch (const std::exception&) {
  }
  failed_ = status != SC_STATUS_OK;
  return !failed_;
}

bool Memo::TextLoad::Commit() {
  if (!Start(0))
    return false;
  void* document = loader_->ConvertToDocument();
  loader_ = nullptr;
  bool taken = false;
  try {
    memo_.SendScintilla(SCI_SETDOCPOINTER, 0ul, document);
    taken = true;
  } catch (const std::exception&) {
  }
  // The control holds its own reference now; a document it could not take
  // goes with this one.
  memo_.SendScintilla(SCI_RELEASEDOCUMENT, 0ul, document);
  if (!taken) {
    failed_ = true;
    return false;
  }
  (void)DrawLongLinesInRuns(memo_);
  memo_.ApplyDocumentSettings();
  memo_.SendScintilla(SCI_EMPTYUNDOBUFFER);
  memo_.SendScintilla(SCI_SETSAVEPOINT);
  memo_.SendScintilla(SCI_SETEMPTYSELECTION, 0l);
  memo_.SendScintilla(SCI_SETFIRSTVISIBLELINE, 0l);
  memo_.SendScintilla(SCI_SETXOFFSET, 0l);
  memo_.FitScrollWidthToLongestLines();
  return true;
}

// Scintilla widens its horizontal range only as it draws wider lines, so a
// new text's range would first fit the lines on screen. The widest lines are
// nearly always among the longest, so the few longest are measured; a line
// too long to measure quickly is measured in part and scaled.
void Memo::FitScrollWidthToLongestLines() {
  constexpr std::size_t kMeasured = 8;
  constexpr std::size_t kMeasuredBytes = 64 << 10;
  struct Line {
    std::size_t begin = 0;
    std::size_t size = 0;
  };
  std::array<Line, kMeasured> longest{};
  const std::string_view text = Utf8Text();
  std::size_t begin = 0;
  while (begin < text.size()) {
    const void* lf = std::memchr(text.data() + begin, '\n', text.size() - begin);
    const std::size_t end =
        lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - text.data()) : text.size();
    const std::size_t size = end - begin;
    if (size > longest.back().size) {
      longest.back() = Line{begin, size};
      std::sort(longest.begin(), longest.end(),
                [](const Line& a, const Line& b) { return a.size > b.size; });
    }
    begin = end + 1;
  }
  double widest = 1;
  for (const Line& line : longest) {
    if (line.size == 0)
      break;
    std::size_t measured = std::min(line.size, kMeasuredBytes);
    while (measured < line.size &&
           (static_cast<unsigned char>(text[line.begin + measured]) & 0xC0) == 0x80)
      --measured;  // whole characters only
    const std::string part(text.substr(line.begin, measured));
    const long width =
        SendScintilla(SCI_TEXTWIDTH, static_cast<uintptr_t>(STYLE_DEFAULT), part.c_str());
    widest = std::max(widest, static_cast<double>(width) * static_cast<double>(line.size) /
                                  static_cast<double>(std::max<std::size_t>(1, measured)));
  }
  const double limit = static_cast<double>(INT32_MAX / 2);
  SendScintilla(SCI_SETSCROLLWIDTH, static_cast<long>(std::min(widest, limit)));
}

bool Memo::event(QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<const QKeyEvent*>(event);
    const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
    if (tab && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
      const bool forward = key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier);
      // The window's focus move, past the text control's own wish for tabs.
      // The editor is the window's only tab stop, so the focus stays here.
      QWidget::focusNextPrevChild(forward);
      return true;
    }
  }
  return QsciScintillaBase::event(event);
}

void Memo::keyPressEvent(QKeyEvent* event) {
  if (const std::optional<MemoKeyAction> action = PlainTextKey(event->key(), event->modifiers())) {
    Guarded([&] {
      if (action->kind == MemoKeyAction::kInsertTab)
        SendScintilla(SCI_REPLACESEL, "\t");
      else
        SendScintilla(action->command);
    });
    event->accept();
    return;
  }
  // What is left types its text; a combination with Ctrl, Alt or Meta that
  // the table does not have types nothing, as in a plain text control.
  const QString text = event->text();
  bool printable = !text.isEmpty();
  for (const QChar c : text)
    printable = printable && (c.isPrint() || c.isSurrogate());
  if (!printable ||
      (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
    event->ignore();
    return;
  }
  Guarded([&] { QsciScintillaBase::keyPressEvent(event); });
}

void Memo::focusOutEvent(QFocusEvent* event) {
  if (event->reason() == Qt::PopupFocusReason) {
    focus_lent_to_popup_ = true;
    return;
  }
  ShowSelection(false);
  QsciScintillaBase::focusOutEvent(event);
}

void Memo::focusInEvent(QFocusEvent* event) {
  const bool back_from_popup = focus_lent_to_popup_;
  focus_lent_to_popup_ = false;
  if (back_from_popup && event->reason() == Qt::PopupFocusReason)
    return;
  ShowSelection(true);
  QsciScintillaBase::focusInEvent(event);
}

// The entries of Qt's own plain-text editor, in its order and words.
void Memo::contextMenuEvent(QContextMenuEvent* event) {
  auto* menu = new QMenu(this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  const bool selection = SendScintilla(SCI_GETSELECTIONEMPTY) == 0;
  auto add = [&](const char* text, QKeySequence::StandardKey keys, bool enabled,
                 unsigned int command) {
    QAction* action = menu->addAction(MenuLabel(text, keys));
    action->setEnabled(enabled);
    connect(action, &QAction::triggered, this,
            [this, command] { Guarded([&] { SendScintilla(command); }); });
  };
  add("&Undo", QKeySequence::Undo, SendScintilla(SCI_CANUNDO) != 0, SCI_UNDO);
  add("&Redo", QKeySequence::Redo, SendScintilla(SCI_CANREDO) != 0, SCI_REDO);
  menu->addSeparator();
  add("Cu&t", QKeySequence::Cut, selection, SCI_CUT);
  add("&Copy", QKeySequence::Copy, selection, SCI_COPY);
  // Scintilla's own answer does not look at the clipboard.
  const QMimeData* clipboard = QGuiApplication::clipboard()->mimeData();
  add("&Paste", QKeySequence::Paste, clipboard && clipboard->hasText(), SCI_PASTE);
  add("Delete", QKeySequence::UnknownKey, selection, SCI_CLEAR);
  menu->addSeparator();
  add("Select All", QKeySequence::SelectAll, SendScintilla(SCI_GETLENGTH) > 0, SCI_SELECTALL);
  menu->popup(event->globalPos());
  event->accept();
}

QByteArray Memo::fromMimeData(const QMimeData* source, bool& rectangular) const {
  rectangular = false;
  if (!source || !source->hasText())
    return QByteArray();
  return ControlUtf8(ControlForm(source->text()));
}

QMimeData* Memo::toMimeData(const QByteArray& text, bool rectangular) const {
  QByteArray lf = text;
  lf.replace("\r\n", "\n");
  return QsciScintillaBase::toMimeData(lf, rectangular);
}

void Memo::dropEvent(QDropEvent* event) {
  Guarded([&] { QsciScintillaBase::dropEvent(event); });
  if (!event->isAccepted())
    return;
  // Scintilla leaves the dropped text selected and its drop marker standing
  // in for the caret: the drag is over as when it leaves, which takes the
  // marker away and lets the caret blink, and the caret goes after the
  // dropped text, as in a plain text control.
  QDragLeaveEvent over;
  QsciScintillaBase::dragLeaveEvent(&over);
  const long end = std::max(SendScintilla(SCI_GETCURRENTPOS), SendScintilla(SCI_GETANCHOR));
  SendScintilla(SCI_SETEMPTYSELECTION, static_cast<unsigned long>(end));
}

void Memo::inputMethodEvent(QInputMethodEvent* event) {
  const QString commit = event->commitString();
  const QString fixed = ControlForm(commit);
  if (fixed == commit) {
    Guarded([&] { QsciScintillaBase::inputMethodEvent(event); });
    return;
  }
  QInputMethodEvent normalised(event->preeditString(), event->attributes());
  normalised.setCommitString(fixed, event->replacementStart(), event->replacementLength());
  Guarded([&] { QsciScintillaBase::inputMethodEvent(&normalised); });
  event->accept();
}

// An input method sees the caret's line only, and of a very long line the
// few thousand bytes about the caret, so that a query costs the same however
// big the text is; offsets count from the start of what it sees.
QVariant Memo::inputMethodQuery(Qt::InputMethodQuery query) const {
  switch (query) {
    case Qt::ImSurroundingText:
    case Qt::ImCursorPosition:
    case Qt::ImAnchorPosition:
    case Qt::ImCurrentSelection:
    case Qt::ImTextBeforeCursor:
    case Qt::ImTextAfterCursor:
      break;
    default:
      return QsciScintillaBase::inputMethodQuery(query);
  }
  const long caret = SendScintilla(SCI_GETCURRENTPOS);
  const long anchor = SendScintilla(SCI_GETANCHOR);
  constexpr long kAround = 4096;
  const long line = SendScintilla(SCI_LINEFROMPOSITION, static_cast<unsigned long>(caret));
  const std::string_view text = Utf8Text();
  const auto continuation = [&](long at) {
    return at < static_cast<long>(text.size()) &&
           (static_cast<unsigned char>(text[static_cast<std::size_t>(at)]) & 0xC0) == 0x80;
  };
  long start = SendScintilla(SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
  long end = SendScintilla(SCI_GETLINEENDPOSITION, static_cast<unsigned long>(line));
  if (caret - start > kAround) {
    start = caret - kAround;
    while (start < caret && continuation(start))
      ++start;  // whole characters only
  }
  if (end - caret > kAround) {
    end = caret + kAround;
    while (end > caret && continuation(end))
      --end;
  }
  auto part = [&](long from, long to) {
    from = std::clamp(from, start, end);
    to = std::clamp(to, start, end);
    if (to <= from)
      return QString();
    return QString::fromUtf8(text.data() + from, static_cast<qsizetype>(to - from));
  };
  switch (query) {
    case Qt::ImSurroundingText:
      return part(start, end);
    case Qt::ImCursorPosition:
      return part(start, caret).size();
    case Qt::ImAnchorPosition:
      return part(start, anchor).size();
    case Qt::ImCurrentSelection: {
      const bool within = anchor >= start && anchor <= end;
      return within ? part(std::min(caret, anchor), std::max(caret, anchor)) : QString();
    }
    case Qt::ImTextBeforeCursor:
      return part(start, caret);
    default:
      return part(caret, end);
  }
}

}  // namespace dide::ui
