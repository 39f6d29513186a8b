#pragma once
// The texts the codec benchmark converts, made from a fixed seed so that
// every run measures the same bytes.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "text/TextEncoding.h"

namespace dide::bench {

enum class TextKind {
  kEnglish,      // ASCII-heavy English prose, CR LF line ends
  kJapanese,     // Japanese prose with a little ASCII, CR LF line ends
  kMixedBreaks,  // English and Japanese lines ending in LF, CR LF or CR
  kMixedCrLf     // the same lines as kMixedBreaks, all ending in CR LF
};

enum class FileEncoding { kUtf8, kUtf16Le };

std::string_view Name(TextKind kind);
std::string_view Name(FileEncoding encoding);
const TextEncoding& EncodingOf(FileEncoding encoding);

struct Sample {
  std::vector<std::byte> file;   // the bytes of a file without a mark
  std::u16string text;           // the text those bytes hold, line ends as they are
  std::u16string controlText;    // the text with its line breaks made CR LF
  std::vector<std::byte> saved;  // controlText encoded again, as a save writes it
};

// A sample whose file is as close to `file_bytes` as whole lines allow,
// never larger. Throws std::runtime_error if the text cannot be encoded
// exactly (which would make the comparison with other converters unfair).
Sample MakeSample(TextKind kind, FileEncoding encoding, std::size_t file_bytes);

}  // namespace dide::bench
