#include "sys/Files.h"

#include <new>

#include "sys/SafeSave.h"

namespace dide::sys {
namespace {

// The content maker's view of a save.
class SaveSink final : public ContentSink {
 public:
  explicit SaveSink(SafeSave& save) : save_(save) {}
  Status Append(std::span<const std::byte> bytes) override { return save_.Append(bytes); }
  Status Restart() override { return save_.StartOver(); }

 private:
  SafeSave& save_;
};

}  // namespace

Status SaveFileSafely(const Path& path, const ContentMaker& make) {
  try {
    SafeSave save(path);
    if (Status s = save.Open(); !s)
      return s;
    SaveSink sink(save);
    if (Status s = make(sink); !s)
      return s;
    return save.Commit();
  } catch (const std::bad_alloc&) {
    return Status(ErrorKind::kOutOfMemory, 0);
  }
}

}  // namespace dide::sys
