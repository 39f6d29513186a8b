#include "app/TextFingerprint.h"

#include <new>
#include <span>
#include <string_view>

#include "sys/Fingerprint.h"

namespace dide {
namespace {

class FingerprintSink final : public TextPartSink {
 public:
  bool TakePart(std::u16string_view part, PartBreaks breaks) override {
    if (breaks == PartBreaks::kCrLf) {
      Add(part);
      return true;
    }
    // Each U+2029 stands for CR LF, and the text ends before any U+0000.
    std::size_t start = 0;
    for (std::size_t i = 0; i < part.size(); ++i) {
      if (part[i] == u'\u2029') {
        Add(part.substr(start, i - start));
        Add(u"\r\n");
        start = i + 1;
      } else if (part[i] == u'\0') {
        Add(part.substr(start, i - start));
        return false;
      }
    }
    Add(part.substr(start));
    return true;
  }

  TextFingerprint Result() const {
    return {fingerprinter_.BytesAdded() / sizeof(char16_t), fingerprinter_.Digest()};
  }

 private:
  void Add(std::u16string_view units) {
    fingerprinter_.Add(std::as_bytes(std::span(units.data(), units.size())));
  }

  sys::Fingerprinter fingerprinter_;
};

}  // namespace

std::optional<TextFingerprint> FingerprintOfText(const TextControl& control) {
  if (const std::optional<std::span<const std::byte>> own = control.OwnFormBytes())
    return TextFingerprint{own->size(), sys::FingerprintOf(*own)};
  try {
    FingerprintSink sink;
    control.ReadTextInParts(sink);
    return sink.Result();
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

}  // namespace dide
