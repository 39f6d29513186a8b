/*
 * Opens a file for reading after finishing any interrupted save of it, and fingerprints a file
 * piece by piece without that step.
 */
#include "sys/Files.h"

#include <memory>

#include "sys/SafeSave.h"
#include "util/Fingerprint.h"

namespace dide::sys {

Status FileReader::Open(const Path& path) {
  FinishInterruptedSave(path);
  return OpenAsItIs(path);
}

// On failure both outputs keep the caller's values.
Status FingerprintFile(const Path& path, std::uint64_t& fingerprint, std::uint64_t& size) {
  FileReader file;
  if (Status opened = file.OpenAsItIs(path); !opened)
    return opened;
  constexpr std::size_t kPiece = std::size_t{1} << 20;
  const auto piece = std::make_unique_for_overwrite<std::byte[]>(kPiece);
  Fingerprinter fingerprinter;
  for (;;) {
    std::size_t got = 0;
    if (Status read = file.Read({piece.get(), kPiece}, got); !read)
      return read;
    if (got == 0)
      break;
    fingerprinter.Add({piece.get(), got});
  }
  fingerprint = fingerprinter.Digest();
  // Counts the bytes actually read, so it agrees with the fingerprint even if the file grows
  // meanwhile.
  size = fingerprinter.BytesAdded();
  return Status::Ok();
}

}  // namespace dide::sys
