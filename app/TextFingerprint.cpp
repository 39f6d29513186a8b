/*
 * Fingerprints the control's own bytes at once where it has them, else feeds its UTF-16 parts
 * through a sink that keeps only the running digest.
 */
#include "app/TextFingerprint.h"

#include <new>
#include <span>
#include <string_view>

#include "util/Fingerprint.h"

namespace dide {
namespace {

class FingerprintSink final : public TextPartSink {
 public:
  bool TakePart(std::u16string_view part) override {
    Add(part);
    return true;
  }

  TextFingerprint Result() const {
    // The fingerprinter counts bytes, so 10 bytes added give a length of 5 code units.
    return {fingerprinter_.BytesAdded() / sizeof(char16_t), fingerprinter_.Digest()};
  }

 private:
  void Add(std::u16string_view units) {
    fingerprinter_.Add(std::as_bytes(std::span(units.data(), units.size())));
  }

  Fingerprinter fingerprinter_;
};

}  // namespace

std::optional<TextFingerprint> FingerprintOfText(const TextControl& control) {
  if (const std::optional<std::span<const std::byte>> own = control.OwnFormBytes())
    return TextFingerprint{own->size(), FingerprintOf(*own)};
  try {
    // A new sink for each call, so the digest covers this text alone.
    FingerprintSink sink;
    control.ReadTextInParts(sink);
    return sink.Result();
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

}  // namespace dide
