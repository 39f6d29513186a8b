#pragma once
// A text control that is nothing but its text, in either form a control
// keeps it: UTF-16 units (the Windows EDIT control) or UTF-8 bytes (the Linux
// editor). It loads and saves through the program's own code for its form;
// its UTF-16 view of UTF-8 bytes is made by the plain reference, so that the
// tests hold the program's conversion against something independent. It
// records how loads came in, and can run out of memory on purpose.

#include <cstddef>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "text/TextControl.h"

namespace dide::test {

enum class TextForm { kUtf16, kUtf8 };

class PlainControl final : public TextControl {
 public:
  explicit PlainControl(TextForm form = TextForm::kUtf16, std::u16string text = {});
  explicit PlainControl(std::u16string text) : PlainControl(TextForm::kUtf16, std::move(text)) {}

  std::unique_ptr<TextLoad> BeginLoad(const TextEncoding& encoding, std::size_t size) override;
  bool WriteText(const TextEncoding& encoding, const EncodedChunkTaker& take) const override;
  void Clear() override;
  void Append(std::u16string_view text) override;
  std::int32_t LineCount() const override;
  std::u16string Line(std::int32_t i) const override;
  bool EndsInsideALine() const override;
  std::optional<TextFingerprint> Fingerprint() const override;
  void SetEditListener(TextEditListener* listener) override { listener_ = listener; }

  TextForm Form() const { return form_; }
  // The text as UTF-16, up to its first U+0000.
  std::u16string Text() const;
  // In UTF-8, the bytes as the control keeps them.
  std::string_view Bytes() const { return bytes_; }

  // The user's typing: the text replaced, the listener told.
  void Type(std::u16string text);
  // In UTF-8: the bytes as they are, e.g. what deleting part of a character
  // that the control shows byte by byte leaves.
  void TypeBytes(std::string bytes);

  // A load fails, as if memory had run out, once its text would exceed this
  // many units (UTF-16) or bytes (UTF-8). In UTF-8 with `reservations`, a
  // reservation beyond it fails too; with `throws` it throws std::bad_alloc
  // instead, as an allocation on the way may.
  void SetCapacity(std::size_t capacity, bool reservations = true, bool throws = false) {
    capacity_ = capacity;
    reservations_checked_ = reservations;
    throws_ = throws;
  }
  // The piece size of UTF-8 loads and the chunk size of saves, for tests
  // that reach every edge; 0 for the program's own.
  void SetPieceSize(std::size_t bytes) { piece_ = bytes; }
  void SetChunkSize(std::size_t size) { chunk_ = size; }

  int Loads() const { return loads_; }  // texts taken
  // Of the last UTF-8 load taken.
  std::size_t Reserved() const { return reserved_; }
  std::size_t Appends() const { return appends_; }
  bool ReservedBeforeFirstPiece() const { return reserved_first_; }

 private:
  class Sink;
  bool TakeUnits(std::u16string text);
  void Told();

  TextForm form_;
  std::u16string text_;  // UTF-16
  std::string bytes_;    // UTF-8
  std::size_t capacity_ = std::numeric_limits<std::size_t>::max();
  bool reservations_checked_ = true;
  bool throws_ = false;
  std::size_t piece_ = 0;
  std::size_t chunk_ = 0;
  int loads_ = 0;
  std::size_t reserved_ = 0;
  std::size_t appends_ = 0;
  bool reserved_first_ = false;
  TextEditListener* listener_ = nullptr;
};

}  // namespace dide::test
