/*
 * Holds a text as bytes and accepts a new one either whole, from UTF-16, or as a load in pieces. A
 * load gathers its pieces in a string of its own and changes the control only on Commit, so one
 * dropped halfway leaves the old text and counters alone. It keeps a reference, so the control
 * must outlive it.
 */
#include "tests/unit/Utf8TestControl.h"

#include <algorithm>
#include <new>
#include <span>

#include "tests/fuzz/Reference.h"

namespace dide::test {

class Utf8TestControl::Load final : public Utf8TextLoad {
 public:
  explicit Load(Utf8TestControl& control) : control_(control) {}

  bool Reserve(std::size_t bytes) override {
    // With reservations unchecked, a text that is too big gets past here and fails in Append.
    if (control_.reservations_checked_ && bytes > control_.capacity_) {
      if (control_.throws_)
        throw std::bad_alloc();
      return false;
    }
    reserved_ = bytes;
    reserved_first_ = pieces_ == 0;
    return true;
  }
  bool Append(std::string_view utf8) override {
    if (text_.size() + utf8.size() > control_.capacity_)
      return false;
    text_.append(utf8);
    ++pieces_;
    return true;
  }
  bool Commit() override {
    control_.bytes_ = std::move(text_);
    control_.reserved_ = reserved_;
    control_.pieces_ = pieces_;
    control_.reserved_first_ = reserved_first_;
    ++control_.loads_;
    return true;
  }

 private:
  Utf8TestControl& control_;
  std::string text_;
  std::size_t reserved_ = 0;
  std::size_t pieces_ = 0;
  bool reserved_first_ = false;
};

std::unique_ptr<Utf8TextLoad> Utf8TestControl::BeginUtf8Load() {
  return std::make_unique<Load>(*this);
}

std::u16string Utf8TestControl::Text() const {
  // Up to the first U+0000, as in a control that cannot hold one.
  const auto* p = reinterpret_cast<const unsigned char*>(bytes_.data());
  // Without a U+0000, find gives npos, the largest value, and the minimum is the whole size.
  return reference::DecodeUtf8Lenient(std::span(p, std::min(bytes_.find('\0'), bytes_.size())),
                                      true);
}

bool Utf8TestControl::ReplaceText(std::u16string text) {
  const reference::Bytes bytes = reference::EncodeUtf8Form(text);
  if (bytes.size() > capacity_)
    return false;
  bytes_.assign(bytes.begin(), bytes.end());
  ++loads_;
  return true;
}

void Utf8TestControl::ResumeRepaint() {
  if (--suspended_ == 0)
    ++repaints_;
}

}  // namespace dide::test
