#pragma once
// A block of bytes of a size fixed when it is made, left uninitialised: a load
// reads a whole file into one, and it should not pay for clearing memory that
// is written over at once. Whoever fills a large one asks the system for large
// pages first (sys/MemoryAdvice.h).

#include <cstddef>
#include <memory>
#include <span>

namespace dide {

class ByteBuffer {
 public:
  ByteBuffer() = default;
  // Throws std::bad_alloc when memory runs out.
  explicit ByteBuffer(std::size_t size)
      : data_(size ? std::make_unique_for_overwrite<std::byte[]>(size) : nullptr), size_(size) {}

  std::byte* Data() { return data_.get(); }
  const std::byte* Data() const { return data_.get(); }
  std::size_t Size() const { return size_; }
  std::span<std::byte> Span() { return {data_.get(), size_}; }
  std::span<const std::byte> Span() const { return {data_.get(), size_}; }

 private:
  std::unique_ptr<std::byte[]> data_;
  std::size_t size_ = 0;
};

}  // namespace dide
