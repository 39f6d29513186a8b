#include "sys/Files.h"

namespace dide::sys {

// A content already whole is the made content of one or two pieces: every
// system's save serves both forms.
Status SaveFileSafely(const Path& path, std::span<const std::byte> mark,
                      std::span<const std::byte> body) {
  return SaveFileSafely(path, [&](ContentSink& sink) {
    if (Status s = sink.Append(mark); !s)
      return s;
    return sink.Append(body);
  });
}

}  // namespace dide::sys
