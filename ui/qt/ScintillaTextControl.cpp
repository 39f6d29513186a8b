/*
 * Serves the program's text straight from the editor's UTF-8 buffer, decoding to UTF-16 one
 * requested line at a time. Saving and the fingerprint cover the whole buffer, while the line
 * methods go through Shown() and stop before the first U+0000.
 */
#include "ui/qt/ScintillaTextControl.h"

#include <new>
#include <span>

#include "text/LineRules.h"
#include "text/Utf8Form.h"
#include "text/Utf8FormChunks.h"
#include "text/Utf8FormLoad.h"
#include "util/Fingerprint.h"

namespace dide::ui {

ScintillaTextControl::ScintillaTextControl(Memo& memo) : memo_(memo) {
  // The listener is looked up at each edit, so it may be set or dropped after construction.
  memo_.ListenToEdits([this](const Memo::Edit& edit) {
    if (listener_)
      listener_->TextEdited(edit.position, edit.removed.size(),
                            std::as_bytes(std::span(edit.inserted)));
  });
}
std::unique_ptr<TextLoad> ScintillaTextControl::BeginLoad(const TextEncoding& encoding,
                                                          std::size_t size) {
  return LoadIntoUtf8Form(encoding, size, memo_.BeginTextLoad());
}

bool ScintillaTextControl::WriteText(const TextEncoding& encoding,
                                     const EncodedChunkTaker& take) const {
  return EncodeUtf8FormInChunks(memo_.Utf8Text(), encoding, take);
}

// Without a U+0000, find gives npos and substr keeps everything; "ab\0cd" yields "ab".
std::string_view ScintillaTextControl::Shown() const {
  const std::string_view text = memo_.Utf8Text();
  return text.substr(0, text.find('\0'));
}

void ScintillaTextControl::Clear() {
  if (memo_.Utf8Text().empty())
    return;
  // Clearing is itself an undoable step, so the undo buffer is emptied after it, and the save
  // point then marks the empty text unmodified.
  memo_.SendScintilla(QsciScintillaBase::SCI_CLEARALL);
  memo_.SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
  memo_.SendScintilla(QsciScintillaBase::SCI_SETSAVEPOINT);
}

void ScintillaTextControl::Append(std::u16string_view text) {
  const std::string bytes = Utf8FormFromUtf16(text);
  // The explicit length lets a U+0000 inside the text go in too.
  memo_.SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, static_cast<unsigned long>(bytes.size()),
                      bytes.data());
}

std::int32_t ScintillaTextControl::LineCount() const {
  return CountLines(Shown());
}

std::u16string ScintillaTextControl::Line(std::int32_t i) const {
  return Utf16FromUtf8Form(LineOf(Shown(), i));
}

bool ScintillaTextControl::EndsInsideALine() const {
  return dide::EndsInsideALine(Shown());
}

std::optional<TextFingerprint> ScintillaTextControl::Fingerprint() const {
  const std::string_view text = memo_.Utf8Text();
  return TextFingerprint{text.size(), FingerprintOf(std::as_bytes(std::span(text)))};
}

}  // namespace dide::ui
