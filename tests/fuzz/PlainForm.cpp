/*
 * Keeps a control's text in memory, as UTF-16 units or as UTF-8 bytes, and counts how often it is
 * replaced. A UTF-8 load gathers its bytes apart from the control and hands them over in one step
 * at the commit, so the old text stands until then. That path and ReplaceText both end the process
 * on a U+0000, and refuse a text over the capacity with the old text and the count unchanged.
 * Typing goes past these checks and is not counted.
 */
#include "tests/fuzz/PlainForm.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "tests/fuzz/Reference.h"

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

}  // namespace

class PlainControl::Load final : public Utf8TextLoad {
 public:
  explicit Load(PlainControl& control) : control_(control) {}
  // Sets nothing aside; it only answers whether so many bytes would fit. Append does not check, so
  // Take measures the whole text again.
  bool Reserve(std::size_t bytes) override { return bytes <= control_.capacity_; }
  bool Append(std::string_view utf8) override {
    text_.append(utf8);
    return true;
  }
  bool Commit() override { return control_.Take(std::move(text_)); }

 private:
  PlainControl& control_;
  std::string text_;
};

std::unique_ptr<Utf8TextLoad> PlainControl::BeginUtf8Load() {
  if (form_ != TextForm::kUtf8)
    return nullptr;
  return std::make_unique<Load>(*this);
}

std::optional<std::span<const std::byte>> PlainControl::OwnFormBytes() const {
  if (form_ != TextForm::kUtf8)
    return std::nullopt;
  return std::as_bytes(std::span(bytes_));
}

std::u16string PlainControl::Text() const {
  if (form_ == TextForm::kUtf16)
    return text_;
  // Up to the first U+0000, as in a control that cannot hold one.
  const auto* p = reinterpret_cast<const unsigned char*>(bytes_.data());
  // Without a U+0000, find gives npos, the largest size_t, and min then picks the whole size.
  return reference::DecodeUtf8Lenient(std::span(p, std::min(bytes_.find('\0'), bytes_.size())),
                                      true);
}

bool PlainControl::ReplaceText(std::u16string text) {
  if (text.find(u'\0') != std::u16string::npos)
    HandedNul();
  if (form_ == TextForm::kUtf8)
    return Take(Utf8FormOf(text));
  if (text.size() > capacity_)
    return false;
  text_ = std::move(text);
  ++replacements_;
  return true;
}

bool PlainControl::Take(std::string bytes) {
  if (bytes.find('\0') != std::string::npos)
    HandedNul();
  if (bytes.size() > capacity_)
    return false;
  bytes_ = std::move(bytes);
  ++replacements_;
  return true;
}

void PlainControl::Type(std::u16string text) {
  if (form_ == TextForm::kUtf8) {
    bytes_ = Utf8FormOf(text);
  } else {
    text_ = std::move(text);
  }
}

PlainForm::PlainForm(TextForm memo1_form) : memo1_(memo1_form), memot_(memo1_form) {
  // Typed, not replaced, so that the count of replacements starts at 0.
  memo1_.Type(u"Memo1");
}

}  // namespace dide::test
