#include "text/TextChunks.h"

#include <algorithm>
#include <cstring>

#include "text/Characters.h"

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
      buffer_(std::make_unique_for_overwrite<char16_t[]>(chunk_units_)) {}

bool TextChunks::TakePart(std::u16string_view part) {
  while (!part.empty() && !stopped_) {
    if (size_ == 0 && part.size() > chunk_units_) {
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
    // No more units than fill the chunk.
    const std::size_t count = std::min(part.size(), chunk_units_ - size_);
    std::memcpy(buffer_.get() + size_, part.data(), count * sizeof(char16_t));
    size_ += count;
    part.remove_prefix(count);
    if (size_ >= chunk_units_ && !HandOver(false))
      return false;
  }
  return !stopped_;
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
