#include "text/TextChunks.h"

#include <algorithm>
#include <cstring>

#include "text/Characters.h"
#include "text/simd/Paragraphs.h"

namespace dide {
namespace {

// Whether a chunk that ends with `last` must end one unit early: the unit
// may pair with the one after it.
bool MayPairWithTheNext(char16_t last) {
  return IsHighSurrogate(last) || last == kCR;
}

}  // namespace

TextChunks::TextChunks(std::size_t chunk_units, ChunkTaker take)
    : chunk_units_(std::max<std::size_t>(chunk_units, 2)),
      take_(std::move(take)),
      buffer_(std::make_unique_for_overwrite<char16_t[]>(2 * chunk_units_)) {}

bool TextChunks::TakePart(std::u16string_view part, PartBreaks breaks) {
  while (!part.empty() && !text_ended_ && !stopped_) {
    if (breaks == PartBreaks::kCrLf && size_ == 0 && part.size() > chunk_units_) {
      // The part is in the program's form and nothing waits to be joined to
      // it: a whole chunk goes straight from it, uncopied.
      const std::size_t cut = chunk_units_ - (MayPairWithTheNext(part[chunk_units_ - 1]) ? 1 : 0);
      if (!take_(part.substr(0, cut))) {
        stopped_ = true;
        return false;
      }
      part.remove_prefix(cut);
      continue;
    }
    // Fewer units than fill the chunk, so that even if every one of them is
    // a separator the buffer holds them.
    const std::size_t count = std::min(part.size(), chunk_units_ - size_);
    char16_t* out = buffer_.get() + size_;
    if (breaks == PartBreaks::kParagraphSeparator) {
      const simd::ParagraphScan scan = simd::ScanParagraphs(part.data(), count);
      size_ = static_cast<std::size_t>(simd::CopyParagraphs(part.data(), scan.nul, out) -
                                       buffer_.get());
      text_ended_ = scan.nul < count;
    } else {
      std::memcpy(out, part.data(), count * sizeof(char16_t));
      size_ += count;
    }
    part.remove_prefix(count);
    if (text_ended_) {
      HandOver(true);
      return false;
    }
    if (size_ >= chunk_units_ && !HandOver(false))
      return false;
  }
  return !text_ended_ && !stopped_;
}

bool TextChunks::Finish() {
  if (stopped_)
    return false;
  return HandOver(true);
}

bool TextChunks::HandOver(bool last) {
  if (stopped_)
    return false;
  std::size_t cut = size_;
  // The unit that may pair with the next part's first stays for the next
  // chunk.
  if (!last && cut > 0 && MayPairWithTheNext(buffer_[cut - 1]))
    --cut;
  if (cut > 0 && !take_(std::u16string_view(buffer_.get(), cut)))
    stopped_ = true;
  std::memmove(buffer_.get(), buffer_.get() + cut, (size_ - cut) * sizeof(char16_t));
  size_ -= cut;
  return !stopped_;
}

}  // namespace dide
