/*
 * Keeps a text as UTF-16 units or as UTF-8 bytes, the form being fixed at construction, and
 * answers questions about it from whichever member that form uses. Loads run through the program's
 * loaders and come back through a sink (UTF-8) or a callback (UTF-16), where the capacity limit is
 * applied and the load counted. Line and text queries stop at the first NUL, while saves and the
 * fingerprint take the whole stored text.
 */
#include "tests/support/PlainControl.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <span>

#include "tests/fuzz/Reference.h"
#include "text/LineRules.h"
#include "text/TextChunks.h"
#include "text/Utf16Form.h"
#include "text/Utf8FormChunks.h"
#include "text/Utf8FormLoad.h"
#include "util/Fingerprint.h"

namespace dide::test {
namespace {

[[noreturn]] void HandedNul() {
  std::fprintf(stderr, "a control was handed a text holding U+0000\n");
  std::abort();
}

std::string Utf8FormOf(std::u16string_view text) {
  const reference::Bytes bytes = reference::EncodeUtf8Form(text);
  return std::string(bytes.begin(), bytes.end());
}

std::u16string Utf16Of(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  return reference::DecodeUtf8Lenient(std::span(p, bytes.size()), true);
}

// With no NUL, find gives npos and substr returns the whole text; "ab\0c" gives "ab". The result
// is a view into the argument, which must outlive it.
std::string_view UpToNul(std::string_view text) {
  return text.substr(0, text.find('\0'));
}
std::u16string_view UpToNul(std::u16string_view text) {
  return text.substr(0, text.find(u'\0'));
}

}  // namespace

// Gathers the pieces in its own string, so the control keeps its old text and figures until Commit
// moves the new ones in; a load that fails midway changes neither.
class PlainControl::Sink final : public Utf8FormSink {
 public:
  explicit Sink(PlainControl& control) : control_(control) {}

  bool Reserve(std::size_t bytes) override {
    if (control_.reservations_checked_ && bytes > control_.capacity_) {
      if (control_.throws_)
        throw std::bad_alloc();
      return false;
    }
    // The real allocation is capped at 1 GiB, while the full size asked for is what gets recorded.
    text_.reserve(std::min<std::size_t>(bytes, 1 << 30));
    reserved_ = bytes;
    // Turns false if a reservation comes after a piece has already been appended.
    reserved_first_ = appends_ == 0;
    return true;
  }
  bool Append(std::string_view utf8) override {
    // Reaching the capacity exactly is allowed: with capacity 10 and 8 bytes held, a piece of 2 is
    // taken and one of 3 refused.
    if (text_.size() + utf8.size() > control_.capacity_)
      return false;
    text_.append(utf8);
    ++appends_;
    return true;
  }
  void Discard() override { text_.clear(); }
  bool Commit() override {
    if (text_.find('\0') != std::string::npos)
      HandedNul();
    control_.bytes_ = std::move(text_);
    control_.reserved_ = reserved_;
    control_.appends_ = appends_;
    control_.reserved_first_ = reserved_first_;
    ++control_.loads_;
    return true;
  }

 private:
  PlainControl& control_;
  std::string text_;
  std::size_t reserved_ = 0;
  std::size_t appends_ = 0;
  bool reserved_first_ = false;
};

PlainControl::PlainControl(TextForm form, std::u16string text) : form_(form) {
  if (form_ == TextForm::kUtf8)
    bytes_ = Utf8FormOf(text);
  else
    text_ = std::move(text);
}

// The sink and the lambda both refer to this control, so it must stay alive and in place until the
// load is finished.
std::unique_ptr<TextLoad> PlainControl::BeginLoad(const TextEncoding& encoding, std::size_t size) {
  if (form_ == TextForm::kUtf8)
    return LoadIntoUtf8Form(encoding, size, std::make_unique<Sink>(*this),
                            piece_ ? piece_ : kLoadPieceBytes);
  return LoadIntoUtf16Form(encoding, size,
                           [this](std::u16string text) { return TakeUnits(std::move(text)); });
}

bool PlainControl::TakeUnits(std::u16string text) {
  if (text.find(u'\0') != std::u16string::npos)
    HandedNul();
  // The text arrives whole here, so one comparison is enough; on refusal the old text and the load
  // count stay.
  if (text.size() > capacity_)
    return false;
  text_ = std::move(text);
  ++loads_;
  return true;
}

bool PlainControl::WriteText(const TextEncoding& encoding, const EncodedChunkTaker& take) const {
  if (form_ == TextForm::kUtf8)
    return EncodeUtf8FormInChunks(bytes_, encoding, take, chunk_ ? chunk_ : kSaveChunkBytes);
  return EncodeInChunks(text_, encoding, take, AnsiCodec::System(),
                        chunk_ ? chunk_ : kSaveChunkUnits);
}

void PlainControl::Clear() {
  text_.clear();
  bytes_.clear();
}

// The capacity is not applied here. In UTF-8 each call is encoded by itself, so a surrogate pair
// must not be split between two calls.
void PlainControl::Append(std::u16string_view text) {
  if (form_ == TextForm::kUtf8)
    bytes_ += Utf8FormOf(text);
  else
    text_ += text;
}

std::int32_t PlainControl::LineCount() const {
  return form_ == TextForm::kUtf8 ? CountLines(UpToNul(bytes_)) : CountLines(UpToNul(text_));
}

std::u16string PlainControl::Line(std::int32_t i) const {
  if (form_ == TextForm::kUtf8)
    return Utf16Of(LineOf(UpToNul(bytes_), i));
  return std::u16string(LineOf(UpToNul(text_), i));
}

bool PlainControl::EndsInsideALine() const {
  return form_ == TextForm::kUtf8 ? dide::EndsInsideALine(UpToNul(bytes_))
                                  : dide::EndsInsideALine(UpToNul(text_));
}

// The size is in bytes in both forms: "ab" counts 4 as UTF-16 and 2 as UTF-8.
std::optional<TextFingerprint> PlainControl::Fingerprint() const {
  const std::span<const std::byte> own =
      form_ == TextForm::kUtf8 ? std::as_bytes(std::span(bytes_)) : std::as_bytes(std::span(text_));
  return TextFingerprint{own.size(), FingerprintOf(own)};
}

std::u16string PlainControl::Text() const {
  if (form_ == TextForm::kUtf8)
    return Utf16Of(UpToNul(bytes_));
  return std::u16string(UpToNul(text_));
}

void PlainControl::Type(std::u16string text) {
  if (form_ == TextForm::kUtf8)
    bytes_ = Utf8FormOf(text);
  else
    text_ = std::move(text);
  Told();
}

void PlainControl::TypeBytes(std::string bytes) {
  bytes_ = std::move(bytes);
  Told();
}

// Called after the new text is stored, so a listener that reads the control sees it. Loads, Clear
// and Append do not notify.
void PlainControl::Told() {
  if (listener_)
    listener_->TextChanged();
}

}  // namespace dide::test
