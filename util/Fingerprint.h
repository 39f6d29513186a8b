#pragma once
// A 64-bit fingerprint of a sequence of bytes (XXH3), fed in pieces of any
// size: the same bytes give the same fingerprint however they are split. It
// tells whether a file or a text is still the one seen earlier without
// keeping a copy of it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace dide {

class Fingerprinter {
 public:
  Fingerprinter();
  ~Fingerprinter();
  Fingerprinter(const Fingerprinter&) = delete;
  Fingerprinter& operator=(const Fingerprinter&) = delete;

  void Add(std::span<const std::byte> bytes);
  // The fingerprint of all bytes added so far.
  std::uint64_t Digest() const;
  std::uint64_t BytesAdded() const { return bytes_added_; }

 private:
  struct State;
  std::unique_ptr<State> state_;
  std::uint64_t bytes_added_ = 0;
};

// The fingerprint of `bytes` in one piece.
std::uint64_t FingerprintOf(std::span<const std::byte> bytes);

}  // namespace dide
