#include "app/journal/EditorText.h"

#include <algorithm>
#include <memory>
#include <new>
#include <span>

#include "sys/MemoryAdvice.h"
#include "text/ChunkSizes.h"
#include "text/TextEncoding.h"
#include "text/Utf8Form.h"
#include "text/Utf8Replacing.h"

namespace dide::journal {

std::string TextOf(const TextControl& control) {
  std::string text;
  control.WriteText(TextEncoding::UTF8(), [&text](std::span<const std::byte> bytes, bool) {
    text.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return true;
  });
  return text;
}

bool PutText(TextControl& control, std::string& text) {
  try {
    // A UTF-8 load of ill-formed bytes gives no text at all: such bytes are
    // made well-formed first.
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    if (ScanUtf8Replacing(bytes, text.size(), Utf8Reading::kWhole).replaced) {
      std::string well_formed(text.size() * 3, '\0');
      auto* out = reinterpret_cast<unsigned char*>(well_formed.data());
      const Utf8Repair repair = RepairUtf8(bytes, text.size(), out, Surrogates::kIllFormed);
      well_formed.resize(static_cast<std::size_t>(repair.end - out));
      text.swap(well_formed);
    }
    // In pieces, each one's memory given back once it is in, so that the
    // text is not held twice at its end.
    const std::span<std::byte> all = std::as_writable_bytes(std::span(text));
    const std::unique_ptr<TextLoad> load = control.BeginLoad(TextEncoding::UTF8(), all.size());
    for (std::size_t at = 0; at < all.size(); at += kLoadPieceBytes) {
      const std::span<std::byte> piece =
          all.subspan(at, std::min(kLoadPieceBytes, all.size() - at));
      if (!load->Append(piece))
        return false;
      sys::ReleasePages(piece.data(), piece.size());
    }
    return load->Finish().taken;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace dide::journal
