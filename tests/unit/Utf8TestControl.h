#pragma once
// A UTF-8 control that is nothing but its bytes, as the Linux editor keeps
// them: the loads and saves of that form are checked on it here, and on the
// real editor in the GUI suites. Its UTF-16 view is made by the plain
// reference, not by the program's conversion, so that the tests compare the
// program with something independent. It records how a load came in.

#include <cstddef>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "text/TextControl.h"

namespace dide::test {

class Utf8TestControl final : public TextControl {
 public:
  explicit Utf8TestControl(std::string bytes = {}) : bytes_(std::move(bytes)) {}

  TextForm Form() const override { return TextForm::kUtf8; }
  std::string_view Utf8Text() const override { return bytes_; }
  std::unique_ptr<Utf8TextLoad> BeginUtf8Load() override;
  std::u16string Text() const override;
  bool ReplaceText(std::u16string text) override;
  void SuspendRepaint() override { ++suspended_; }
  void ResumeRepaint() override;

  // The user's typing or deleting: the bytes as they are.
  void SetBytes(std::string bytes) { bytes_ = std::move(bytes); }
  // A load fails, as if memory had run out, once more than this many bytes
  // were appended, or (with `reservations`) asked to be reserved.
  // With `throws`, a reservation beyond it throws std::bad_alloc instead, as
  // an allocation on the way may.
  void SetCapacity(std::size_t bytes, bool reservations = true, bool throws = false) {
    capacity_ = bytes;
    reservations_checked_ = reservations;
    throws_ = throws;
  }

  int Loads() const { return loads_; }  // committed
  int Repaints() const { return repaints_; }
  bool Suspended() const { return suspended_ != 0; }
  // Of the last committed load.
  std::size_t Reserved() const { return reserved_; }
  std::size_t Appends() const { return pieces_; }
  bool ReservedBeforeFirstPiece() const { return reserved_first_; }

 private:
  class Load;

  std::string bytes_;
  std::size_t capacity_ = std::numeric_limits<std::size_t>::max();
  bool reservations_checked_ = true;
  bool throws_ = false;
  int loads_ = 0;
  int repaints_ = 0;
  int suspended_ = 0;
  std::size_t reserved_ = 0;
  std::size_t pieces_ = 0;
  bool reserved_first_ = false;
};

}  // namespace dide::test
