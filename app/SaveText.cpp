/*
 * Picks the encoding and saves the editor's lines, turning exceptions into a sys::Status that
 * callers can list as a failed write.
 */
#include "app/SaveText.h"

#include <exception>
#include <new>

namespace dide {

const TextEncoding& SaveEncodingFor(const TextEncoding* recorded) {
  return recorded && *recorded == TextEncoding::UTF8() ? TextEncoding::UTF8()
                                                       : TextEncoding::ANSI();
}

sys::Status SaveTextTo(const Lines& lines, const TextEncoding* recorded, const sys::Path& path,
                       const sys::SaveOptions& options) {
  try {
    return lines.SaveToFileKeepingEveryCharacter(path, SaveEncodingFor(recorded), options);
  } catch (const std::bad_alloc&) {
    // Caught ahead of std::exception, its base class, which would otherwise report it as kIo.
    return sys::Status(sys::ErrorKind::kOutOfMemory, 0);
  } catch (const std::exception&) {
    return sys::Status(sys::ErrorKind::kIo, 0);
  }
}

}  // namespace dide
