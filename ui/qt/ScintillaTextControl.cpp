/*
 * Passes UTF-8 loads straight through to the editor, and converts only for callers that want
 * UTF-16. Both ways of replacing the text end in the same editor load, filled in the order
 * reserve, append, commit.
 */
#include "ui/qt/ScintillaTextControl.h"

#include <new>

#include "text/Utf8Form.h"

namespace dide::ui {
namespace {

// The control's own load behind the text layer's interface.
class MemoLoad final : public Utf8TextLoad {
 public:
  // Takes sole ownership, so the editor's load ends together with this wrapper.
  explicit MemoLoad(std::unique_ptr<Memo::TextLoad> load) : load_(std::move(load)) {}

  bool Reserve(std::size_t bytes) override { return load_->Reserve(bytes); }
  bool Append(std::string_view utf8) override { return load_->Append(utf8); }
  bool Commit() override { return load_->Commit(); }

 private:
  std::unique_ptr<Memo::TextLoad> load_;
};

}  // namespace

std::unique_ptr<Utf8TextLoad> ScintillaTextControl::BeginUtf8Load() {
  return std::make_unique<MemoLoad>(memo_.BeginTextLoad());
}

std::u16string ScintillaTextControl::Text() const {
  const std::string_view bytes = memo_.Utf8Text();
  // Without a U+0000, find returns npos and substr keeps the whole buffer.
  return Utf16FromUtf8Form(bytes.substr(0, bytes.find('\0')));
}

bool ScintillaTextControl::ReplaceText(std::u16string text) {
  std::string bytes;
  try {
    bytes = Utf8FormFromUtf16(text);
  } catch (const std::bad_alloc&) {
    return false;
  }
  text = std::u16string();  // its memory back before the control takes a copy
  const std::unique_ptr<Memo::TextLoad> load = memo_.BeginTextLoad();
  // Stops at the first step that fails, so a text that was not fully taken is never committed.
  return load->Reserve(bytes.size()) && load->Append(bytes) && load->Commit();
}

void ScintillaTextControl::SuspendRepaint() {
  if (suspended_++ == 0)
    memo_.setUpdatesEnabled(false);
}

void ScintillaTextControl::ResumeRepaint() {
  // An unmatched resume is ignored; the count cannot go negative.
  if (suspended_ == 0)
    return;
  if (--suspended_ == 0)
    memo_.setUpdatesEnabled(true);  // repaints once
}

}  // namespace dide::ui
