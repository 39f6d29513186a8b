/*
 * Hashes bytes with XXH3, streamed through a heap-held state or in one call, with equal results.
 */
#include "util/Fingerprint.h"

// Header-only, so that the Windows builds need no xxHash library.
#define XXH_INLINE_ALL
#include <xxhash.h>

namespace dide {

struct Fingerprinter::State {
  XXH3_state_t xxh3;
};

Fingerprinter::Fingerprinter() : state_(std::make_unique<State>()) {
  XXH3_64bits_reset(&state_->xxh3);
}

// Defined here because unique_ptr can delete State only where it is complete.
Fingerprinter::~Fingerprinter() = default;

void Fingerprinter::Add(std::span<const std::byte> bytes) {
  if (bytes.empty())
    return;
  XXH3_64bits_update(&state_->xxh3, bytes.data(), bytes.size());
  bytes_added_ += bytes.size();
}

// Reads the state without changing it, so Add may continue afterwards.
std::uint64_t Fingerprinter::Digest() const {
  return XXH3_64bits_digest(&state_->xxh3);
}

std::uint64_t FingerprintOf(std::span<const std::byte> bytes) {
  return XXH3_64bits(bytes.data(), bytes.size());
}

}  // namespace dide
