#pragma once
// What the line list needs from a multi-line text control. Each platform's
// editor control implements it, and so do the tests' plain controls. Texts
// cross this interface in the program's own form: UTF-16 code units with
// CR LF line breaks and no U+0000. A control whose own buffer is UTF-8 says
// so, and then loads and saves go straight between that buffer and the file.

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace dide {

// The form in which a control keeps its text.
enum class TextForm {
  kUtf16,  // UTF-16 code units (the Windows EDIT control)
  // UTF-8 bytes; a lone surrogate in the generalised three-byte form (ED A0 80
  // for U+D800), since a UTF-16 file may hold one and the text must keep it.
  kUtf8
};

// A new text given to a UTF-8 control in pieces; the old text stays until
// Commit. Each call returns false when memory ran out; the control then keeps
// its old text.
class Utf8TextLoad {
 public:
  virtual ~Utf8TextLoad() = default;
  // Room for the whole new text, asked for before the first piece.
  virtual bool Reserve(std::size_t bytes) = 0;
  virtual bool Append(std::string_view utf8) = 0;
  // The pieces become the control's text, with nothing to undo, not modified
  // and the caret at the start.
  virtual bool Commit() = 0;
};

// Takes a control's text part by part (see TextControl::ReadTextInParts), in
// the program's own form: CR LF breaks and no U+0000.
class TextPartSink {
 public:
  // The next part; false when no more are wanted.
  virtual bool TakePart(std::u16string_view part) = 0;

 protected:
  ~TextPartSink() = default;
};

class TextControl {
 public:
  virtual TextForm Form() const { return TextForm::kUtf16; }
  // A UTF-8 control's own buffer, read in place (valid until the text
  // changes); empty for other forms.
  virtual std::string_view Utf8Text() const { return {}; }
  // Starts replacing a UTF-8 control's text (null for other forms). Throws
  // std::bad_alloc.
  virtual std::unique_ptr<Utf8TextLoad> BeginUtf8Load() { return nullptr; }

  // The control's whole text.
  virtual std::u16string Text() const = 0;
  // The same text as the control holds it, handed to `sink` in consecutive
  // parts, so that a save need not make a copy of the whole in the program's
  // form first. A part may end anywhere, also between the halves of a
  // surrogate pair or a CR LF pair; parts stop when the sink says so.
  virtual void ReadTextInParts(TextPartSink& sink) const {
    const std::u16string text = Text();
    sink.TakePart(text);
  }
  // The text as the bytes the control keeps it in, in one piece and without
  // a copy, where the control keeps it so; valid until the text changes. Two
  // texts of one control are the same exactly when these bytes are, which
  // tells cheaply whether the user has edited. Empty where the control has no
  // such form (then ReadTextInParts tells).
  virtual std::optional<std::span<const std::byte>> OwnFormBytes() const { return std::nullopt; }
  // Replaces the whole text in one step. Returns false, the old text kept,
  // when the control cannot take it (memory ran out). The text holds no
  // U+0000 and has CR LF breaks.
  virtual bool ReplaceText(std::u16string text) = 0;
  // While repaint is suspended the control does not draw; resuming repaints
  // it once. Calls nest.
  virtual void SuspendRepaint() = 0;
  virtual void ResumeRepaint() = 0;

 protected:
  ~TextControl() = default;
};

}  // namespace dide
