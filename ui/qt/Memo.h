#pragma once
// The multi-line text control on Qt, on Scintilla: a plain-text editor whose
// lines never wrap, in the window's Japanese font, with a plain text
// control's keys, context menu and input-method support. Its text is UTF-8
// with CR LF line breaks (a lone surrogate in the generalised three-byte
// form, ED A0 80 for U+D800). The main window uses it twice, as the editor
// and as the hidden line buffer.
//
// Big texts stay fast because the document keeps no style bytes, edits are
// told only to those listening and never during a load, and the
// accessibility interface (MemoAccessible) counts within lines instead of
// from the start of the text.

#include <Qsci/qsciscintillabase.h>
#include <QByteArray>
#include <QTimer>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "text/Utf8FormLoad.h"

// Scintilla's loader of a document (declared in Memo.cpp).
class ILoader;

namespace dide::ui {

class Memo final : public QsciScintillaBase {
 public:
  explicit Memo(QWidget* parent);
  ~Memo() override;

  // A new text, handed over in pieces of UTF-8 (lone surrogates in the
  // generalised three-byte form): the control keeps its old text until
  // Commit, since the new one is built in a document of its own, with undo
  // off while it is filled. A load dropped without Commit changes nothing.
  class TextLoad final : public Utf8FormSink {
   public:
    ~TextLoad() override;
    TextLoad(const TextLoad&) = delete;
    TextLoad& operator=(const TextLoad&) = delete;

    // Room for this many bytes in all; only a hint, but asked for at once.
    bool Reserve(std::size_t bytes) override;
    bool Append(std::string_view utf8) override;
    void Discard() override;
    // The control shows the new text: undo empty, caret before the first
    // character, view at line 1 column 1, not modified.
    bool Commit() override;

   private:
    friend class Memo;
    explicit TextLoad(Memo& memo) : memo_(memo) {}
    bool Start(std::size_t bytes);

    Memo& memo_;
    ::ILoader* loader_ = nullptr;
    bool failed_ = false;
  };

  // One change to the text, in byte positions of Utf8Text(): at `position`
  // the bytes `removed` gave way to `inserted`. Scintilla tells a removal and
  // an insertion apart, so one of the two is empty; a replaced selection is
  // told as its removal, then its insertion. Both views are valid during the
  // call only.
  struct Edit {
    std::size_t position = 0;
    std::string_view removed;
    std::string_view inserted;
  };
  // Called after every change made in the control (typing, deleting, paste,
  // drop, undo, redo, a program's edit), in the order they happen: at the
  // latest when the event loop is back, before any later change is told. A
  // load tells nothing, since its text comes whole. Listeners stay for the
  // control's life.
  void ListenToEdits(std::function<void(const Edit&)> listener);

  // Append, Reserve and Commit return false when memory ran out; the old
  // text is then kept.
  std::unique_ptr<TextLoad> BeginTextLoad();
  // The text in place, valid until the text changes.
  std::string_view Utf8Text() const;

 protected:
  // Tab and Shift+Tab without Ctrl or Alt move the focus instead of typing.
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  // The control's own context menu takes the focus for a moment; the
  // selection stays drawn meanwhile, as the menu acts on it.
  void focusOutEvent(QFocusEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  // A pasted or dropped text keeps only what precedes its first U+0000,
  // with its line breaks made CR LF, because the control's text never holds
  // a U+0000 and has CR LF breaks only.
  QByteArray fromMimeData(const QMimeData* source, bool& rectangular) const override;
  // A copied or dragged text goes to other programs with LF breaks, as
  // Linux programs write them.
  QMimeData* toMimeData(const QByteArray& text, bool rectangular) const override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
  void dropEvent(QDropEvent* event) override;

 private:
  void ApplyDocumentSettings();
  void ApplyViewSettings();
  // Scintilla tells of changes only while someone listens and no load runs.
  void TellEdits(bool told);
  void OnModified(int position, int type, int length);
  void TellPendingEdit();
  std::string_view Range(std::size_t position, std::size_t size) const;
  void ShowSelection(bool shown);
  void FitScrollWidthToLongestLines();
  // Runs an editing step of the control; a step that runs out of memory
  // changes nothing more and is dropped, as no text could be taken.
  template <typename Step>
  void Guarded(Step&& step);

  bool focus_lent_to_popup_ = false;
  std::vector<std::function<void(const Edit&)>> edit_listeners_;
  // The change Scintilla is about to make, told once it is made.
  struct PendingEdit {
    bool waiting = false;
    std::size_t position = 0;
    std::string removed;
    std::size_t inserted = 0;
    long length_after = 0;
  };
  PendingEdit pending_;
  QTimer pending_timer_;
};

}  // namespace dide::ui
