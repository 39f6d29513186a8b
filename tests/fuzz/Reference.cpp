/*
 * Works out, from bytes and texts alone, what a load, a line view, a placement file and a saved
 * text should be, so that results can be compared with them. Load takes a file through Detect,
 * Decode and NormaliseLineBreaks, then cuts the text at the first U+0000; PlacementFromFile adds
 * the line view and TextToInt on top. In the other direction PlacementFileFor and WorkingFileFor
 * go through FileBytes and Encode. Strict UTF-8 is checked by arithmetic on the code point,
 * lenient UTF-8 by a table of byte ranges. The functions keep no state between calls.
 */
#include "tests/fuzz/Reference.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace dide::reference {
namespace {

constexpr char16_t kCR = u'\r';
constexpr char16_t kLF = u'\n';
constexpr std::u16string_view kBreak = u"\r\n";
// Counted in UTF-16 units of one line, unlike the 4096 in PlacementFromFile, which counts bytes of
// the file.
constexpr std::size_t kMaxLine = 4096;

// Expects at most 0x10FFFF. U+1F600 less 0x10000 is 0xF600, which gives 0xD800 + 0x3D and 0xDC00 +
// 0x200, the pair D83D DE00. A surrogate value is below 0x10000 and goes in as a single unit,
// which the generalised decoding relies on.
void AppendCodePoint(std::u16string& text, std::uint32_t cp) {
  if (cp < 0x10000) {
    text.push_back(static_cast<char16_t>(cp));
  } else {
    cp -= 0x10000;
    text.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    text.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

// Takes the shortest form for the value and does not refuse surrogates: 0xD800 becomes ED A0 80.
// EncodeUtf8 must therefore replace them before the call, while EncodeUtf8Form wants exactly these
// bytes.
void AppendUtf8(Bytes& bytes, std::uint32_t cp) {
  if (cp < 0x80) {
    bytes.push_back(static_cast<unsigned char>(cp));
  } else if (cp < 0x800) {
    bytes.push_back(static_cast<unsigned char>(0xC0 | (cp >> 6)));
    bytes.push_back(static_cast<unsigned char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    bytes.push_back(static_cast<unsigned char>(0xE0 | (cp >> 12)));
    bytes.push_back(static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F)));
    bytes.push_back(static_cast<unsigned char>(0x80 | (cp & 0x3F)));
  } else {
    bytes.push_back(static_cast<unsigned char>(0xF0 | (cp >> 18)));
    bytes.push_back(static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F)));
    bytes.push_back(static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F)));
    bytes.push_back(static_cast<unsigned char>(0x80 | (cp & 0x3F)));
  }
}

int DigitValue(char16_t c, int base) {
  int value = -1;
  if (c >= u'0' && c <= u'9')
    value = c - u'0';
  else if (c >= u'a' && c <= u'f')
    value = c - u'a' + 10;
  else if (c >= u'A' && c <= u'F')
    value = c - u'A' + 10;
  // A hex letter is refused in base 10 here, since its value of 10 or more is not below the base;
  // -1 passes through as itself.
  return value < base ? value : -1;
}

// Returns true or ends the process, never false, so in Decode and Encode it acts as an assertion
// inside the condition.
bool IsAnsiUtf8() {
  // The ANSI code page of the POSIX build (and of Windows set to UTF-8); the
  // references below convert no other.
  if (TextEncoding::ANSI().CodePage() != 65001)
    std::abort();
  return true;
}

}  // namespace

// A view only: it holds as long as the vector lives and is not resized.
std::span<const std::byte> AsSpan(const Bytes& bytes) {
  return {reinterpret_cast<const std::byte*>(bytes.data()), bytes.size()};
}

Bytes ToBytes(std::span<const std::byte> bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  return Bytes(p, p + bytes.size());
}

// Every refusal gives 0, so a caller cannot tell a malformed text from a written zero. For example
// "  -$1F" skips two blanks, takes the sign, then base 16, and gives -31; "12 " gives 0 because
// the blank at the end is no digit.
std::int32_t TextToInt(std::u16string_view text) {
  if (text.empty())
    return 0;
  std::size_t i = 0;
  // Only U+0020 is skipped; a tab stays and fails later as a digit.
  while (i < text.size() && text[i] == u' ')
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
    negative = text[i] == u'-';
    ++i;
  }
  int base = 10;
  // The prefix comes after the sign, so "-$10" is read but "$-10" gives 0.
  if (i < text.size() && (text[i] == u'$' || text[i] == u'x' || text[i] == u'X')) {
    base = 16;
    i += 1;
  } else if (i + 1 < text.size() && text[i] == u'0' &&
             (text[i + 1] == u'x' || text[i + 1] == u'X')) {
    base = 16;
    i += 2;
  }
  const std::u16string_view digits = text.substr(i);
  // Reached by a sign or prefix with nothing after it, such as "-" or "0x", and by blanks alone.
  if (digits.empty())
    return 0;
  for (const char16_t c : digits) {
    if (DigitValue(c, base) < 0)
      return 0;
  }
  // Leading zeros do not count; what is left decides the range.
  const std::size_t first = digits.find_first_not_of(u'0');
  // Empty when all digits are zeros; the loop below then leaves the magnitude at 0.
  const std::u16string_view significant =
      first == std::u16string_view::npos ? std::u16string_view() : digits.substr(first);
  // The length limit also keeps the sum from overflowing: ten decimal digits stay below 10^10,
  // well within 64 bits, and eight hex digits fill exactly 32.
  if (significant.size() > (base == 16 ? 8u : 10u))
    return 0;
  std::uint64_t magnitude = 0;
  for (const char16_t c : significant)
    magnitude =
        magnitude * static_cast<unsigned>(base) + static_cast<unsigned>(DigitValue(c, base));
  // Hex digits give a 32-bit pattern, not a magnitude with a range: $FFFFFFFF is -1, and
  // -$FFFFFFFF is 1. The negation is done unsigned, where wrapping is defined.
  if (base == 16) {
    const auto pattern = static_cast<std::uint32_t>(magnitude);
    return static_cast<std::int32_t>(negative ? 0u - pattern : pattern);
  }
  // The negative side reaches one further: -2147483648 is accepted, 2147483648 gives 0. The
  // negation below is made in 64 bits because that magnitude does not fit a positive int32.
  if (magnitude > (negative ? 2147483648u : 2147483647u))
    return 0;
  return static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(magnitude)
                                            : static_cast<std::int64_t>(magnitude));
}

std::u16string IntToText(std::int32_t value) {
  const std::string ascii = std::to_string(static_cast<long long>(value));
  return std::u16string(ascii.begin(), ascii.end());
}

Detected Detect(const Bytes& bytes) {
  auto begins = [&](std::initializer_list<unsigned char> mark) {
    // The size test must come first, as std::equal reads as many bytes as the mark has. A file of
    // just EF BB is thus ANSI with no mark.
    return bytes.size() >= mark.size() && std::equal(mark.begin(), mark.end(), bytes.begin());
  };
  if (begins({0xEF, 0xBB, 0xBF}))
    return {&TextEncoding::UTF8(), 3};
  if (begins({0xFF, 0xFE}))
    return {&TextEncoding::Unicode(), 2};
  if (begins({0xFE, 0xFF}))
    return {&TextEncoding::BigEndianUnicode(), 2};
  return {&TextEncoding::ANSI(), 0};
}

std::optional<std::u16string> DecodeUtf8(std::span<const unsigned char> bytes) {
  // Indexed by sequence length: the smallest code point that needs that many bytes. C0 80 decodes
  // to 0, below 0x80, and is refused.
  static constexpr std::uint32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
  std::u16string text;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const unsigned char lead = bytes[i];
    std::size_t length;
    std::uint32_t cp;
    if (lead < 0x80) {
      length = 1;
      cp = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2;
      cp = lead & 0x1Fu;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      cp = lead & 0x0Fu;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      cp = lead & 0x07u;
    } else {
      return std::nullopt;  // a continuation byte where a character begins, or F8..FF
    }
    // Written as a subtraction because i is below the size here, so it cannot wrap.
    if (bytes.size() - i < length)
      return std::nullopt;  // cut off by the end
    for (std::size_t k = 1; k < length; ++k) {
      const unsigned char next = bytes[i + k];
      if ((next & 0xC0) != 0x80)
        return std::nullopt;
      cp = (cp << 6) | (next & 0x3Fu);
    }
    if (cp < kSmallest[length])
      return std::nullopt;  // overlong
    if (cp >= 0xD800 && cp <= 0xDFFF)
      return std::nullopt;  // a surrogate has no UTF-8 form
    // Four bytes can hold more than Unicode has: F4 90 80 80 comes to 0x110000.
    if (cp > 0x10FFFF)
      return std::nullopt;
    AppendCodePoint(text, cp);
    i += length;
  }
  return text;
}

// The code point at text[i]: a surrogate pair's (i then moves to its second
// half), else the unit's value, a lone surrogate's too.
std::uint32_t CodePointAt(std::u16string_view text, std::size_t& i) {
  const std::uint32_t unit = text[i];
  if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
      text[i + 1] <= 0xDFFF) {
    // Leaves i on the second half, so the caller's own ++i steps past the whole pair.
    ++i;
    return 0x10000 + ((unit - 0xD800) << 10) + (text[i] - 0xDC00u);
  }
  return unit;
}

Bytes EncodeUtf8(std::u16string_view text, bool* exact) {
  Bytes bytes;
  bool all_exact = true;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::uint32_t cp = CodePointAt(text, i);
    // CodePointAt has already joined the pairs, so a value in this range is a lone surrogate. A
    // U+FFFD that was in the text is written as itself and leaves the result exact.
    if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
      all_exact = false;
    }
    AppendUtf8(bytes, cp);
  }
  if (exact)
    *exact = all_exact;
  return bytes;
}

namespace {

// The rows of the Unicode standard's table of well-formed UTF-8 byte
// sequences: the range each byte of a sequence may take.
struct Range {
  // Both ends are inclusive.
  unsigned char lo, hi;
};
struct Row {
  std::size_t length;
  Range bytes[4];
};
// The second byte's range does the work that DecodeUtf8 does by arithmetic: E0 from A0 and F0 from
// 90 shut out overlong forms, ED up to 9F the surrogates, F4 up to 8F anything above 0x10FFFF. The
// rows do not overlap, so at most one matches whole.
constexpr Row kWellFormed[] = {
    {1, {{0x00, 0x7F}}},
    {2, {{0xC2, 0xDF}, {0x80, 0xBF}}},
    {3, {{0xE0, 0xE0}, {0xA0, 0xBF}, {0x80, 0xBF}}},
    {3, {{0xE1, 0xEC}, {0x80, 0xBF}, {0x80, 0xBF}}},
    {3, {{0xED, 0xED}, {0x80, 0x9F}, {0x80, 0xBF}}},
    {3, {{0xEE, 0xEF}, {0x80, 0xBF}, {0x80, 0xBF}}},
    {4, {{0xF0, 0xF0}, {0x90, 0xBF}, {0x80, 0xBF}, {0x80, 0xBF}}},
    {4, {{0xF1, 0xF3}, {0x80, 0xBF}, {0x80, 0xBF}, {0x80, 0xBF}}},
    {4, {{0xF4, 0xF4}, {0x80, 0x8F}, {0x80, 0xBF}, {0x80, 0xBF}}},
};
// The surrogates, which the generalised form adds.
constexpr Row kSurrogates = {3, {{0xED, 0xED}, {0xA0, 0xBF}, {0x80, 0xBF}}};

// How many bytes from i on match the row's ranges, in order.
std::size_t Matching(std::span<const unsigned char> bytes, std::size_t i, const Row& row) {
  std::size_t k = 0;
  // The end of the input stops the match like a wrong byte does, so a sequence that is cut off
  // counts as a partial one.
  while (k < row.length && i + k < bytes.size() && bytes[i + k] >= row.bytes[k].lo &&
         bytes[i + k] <= row.bytes[k].hi)
    ++k;
  return k;
}

// Valid only for a sequence that Matching found whole; it checks nothing itself. The table,
// indexed by length, keeps the lead byte's value bits.
std::uint32_t ValueOf(std::span<const unsigned char> bytes, std::size_t i, std::size_t length) {
  static constexpr unsigned char kLeadBits[5] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  std::uint32_t cp = bytes[i] & kLeadBits[length];
  for (std::size_t k = 1; k < length; ++k)
    cp = (cp << 6) | (bytes[i + k] & 0x3Fu);
  return cp;
}

}  // namespace

std::u16string DecodeUtf8Lenient(std::span<const unsigned char> bytes, bool generalised,
                                 bool* exact) {
  std::u16string text;
  bool all_exact = true;
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t longest = 0;  // the longest start of a well-formed sequence
    std::size_t whole = 0;    // the length of the one that is there whole
    for (const Row& row : kWellFormed) {
      const std::size_t k = Matching(bytes, i, row);
      if (k == row.length)
        whole = k;
      // Kept as the maximum over the rows because a lead byte can fit one row while its second
      // byte fits none. F0 9F 98 41 gives 3 here, so one U+FFFD and then "A".
      longest = std::max(longest, k);
    }
    // Without `generalised`, ED A0 80 matches only its first byte, and the two others match
    // nothing, so it becomes three U+FFFD.
    if (whole == 0 && generalised && Matching(bytes, i, kSurrogates) == 3)
      whole = 3;
    if (whole != 0) {
      AppendCodePoint(text, ValueOf(bytes, i, whole));
      i += whole;
    } else {
      text.push_back(u'\uFFFD');
      all_exact = false;
      // At least one byte is passed, or a byte that starts no sequence would hold the loop
      // forever.
      i += std::max<std::size_t>(longest, 1);
    }
  }
  if (exact)
    *exact = all_exact;
  return text;
}

Decoded DecodeUtf8Replacing(std::span<const unsigned char> bytes) {
  Decoded decoded;
  decoded.text = DecodeUtf8Lenient(bytes, false, &decoded.complete);
  return decoded;
}

// Unlike EncodeUtf8 it loses nothing: DecodeUtf8Lenient with `generalised` gives the same units
// back.
Bytes EncodeUtf8Form(std::u16string_view text) {
  Bytes bytes;
  for (std::size_t i = 0; i < text.size(); ++i)
    AppendUtf8(bytes, CodePointAt(text, i));  // a lone surrogate as its own value

  return bytes;
}

std::u16string DecodeUtf16(std::span<const unsigned char> bytes, bool little_endian) {
  std::u16string text;
  // An odd last byte is left out without a sign; Load looks at the size itself to report it.
  // Surrogates are not checked for pairing.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const unsigned first = bytes[i];
    const unsigned second = bytes[i + 1];
    text.push_back(
        static_cast<char16_t>(little_endian ? first | second << 8 : first << 8 | second));
  }
  return text;
}

Bytes EncodeUtf16(std::u16string_view text, bool little_endian) {
  Bytes bytes;
  for (const char16_t c : text) {
    const auto low = static_cast<unsigned char>(c & 0xFF);
    const auto high = static_cast<unsigned char>(c >> 8);
    bytes.push_back(little_endian ? low : high);
    bytes.push_back(little_endian ? high : low);
  }
  return bytes;
}

std::u16string NormaliseLineBreaks(std::u16string_view text) {
  std::u16string result;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == kCR) {
      result += kBreak;
      // Skipping the LF keeps CR LF one break; CR CR LF becomes two.
      if (i + 1 < text.size() && text[i + 1] == kLF)
        ++i;
    } else if (text[i] == kLF) {
      result += kBreak;
    } else {
      result.push_back(text[i]);
    }
  }
  return result;
}

Decoded Decode(const TextEncoding& encoding, std::span<const unsigned char> bytes) {
  if (encoding == TextEncoding::UTF8()) {
    // Strict: one ill-formed sequence empties the whole text, where the ANSI branch below puts
    // U+FFFD in its place and keeps the rest.
    std::optional<std::u16string> text = DecodeUtf8(bytes);
    return text ? Decoded{std::move(*text), true} : Decoded{std::u16string(), false};
  }
  if (encoding == TextEncoding::Unicode())
    return {DecodeUtf16(bytes, true), true};
  if (encoding == TextEncoding::BigEndianUnicode())
    return {DecodeUtf16(bytes, false), true};
  if (encoding == TextEncoding::ANSI() && IsAnsiUtf8())
    return DecodeUtf8Replacing(bytes);
  std::abort();  // this program never decodes with UTF7 or ASCII
}

Encoded Encode(const TextEncoding& encoding, std::u16string_view text) {
  if (encoding == TextEncoding::UTF8()) {
    Encoded encoded;
    encoded.bytes = EncodeUtf8(text, &encoded.exact);
    return encoded;
  }
  // UTF-16 is exact for any text, as even a lone surrogate is written as its own unit.
  if (encoding == TextEncoding::Unicode())
    return {EncodeUtf16(text, true), true};
  if (encoding == TextEncoding::BigEndianUnicode())
    return {EncodeUtf16(text, false), true};
  if (encoding == TextEncoding::ANSI() && IsAnsiUtf8()) {
    Encoded encoded;
    encoded.bytes = EncodeUtf8(text, &encoded.exact);
    return encoded;
  }
  std::abort();  // this program never encodes with UTF7 or ASCII
}

Loaded Load(const Bytes& file) {
  const Detected detected = Detect(file);
  const std::span<const unsigned char> body(file.data() + detected.mark_size,
                                            file.size() - detected.mark_size);
  Decoded decoded = Decode(*detected.encoding, body);
  std::u16string text = NormaliseLineBreaks(decoded.text);
  // A UTF-16 file's odd last byte, half a code unit, is not in the text.
  const bool utf16 = detected.encoding == &TextEncoding::Unicode() ||
                     detected.encoding == &TextEncoding::BigEndianUnicode();
  // Changed line breaks do not count as a loss, so `complete` follows only the decoding, the odd
  // byte and the cut at U+0000.
  bool complete = decoded.complete && !(utf16 && body.size() % 2 != 0);
  if (const std::size_t nul = text.find(u'\0'); nul != std::u16string::npos) {
    text.resize(nul);
    complete = false;
  }
  return {detected.encoding, std::move(text), complete};
}

// Drops the `exact` result, so a caller that cares must ask KeepsEveryCharacter first, as
// WorkingFileFor does for ANSI.
Bytes FileBytes(const TextEncoding& encoding, std::u16string_view text) {
  Bytes bytes = ToBytes(encoding.Mark());
  const Bytes body = Encode(encoding, text).bytes;
  bytes.insert(bytes.end(), body.begin(), body.end());
  return bytes;
}

// Gives at least one piece, even for an empty text, which is what lets Count call back(). "a", CR
// LF, "b", CR LF gives "a", "b" and an empty piece. A lone CR or LF does not split.
std::vector<std::u16string> LinesOf(std::u16string_view text) {
  std::vector<std::u16string> pieces;
  std::size_t start = 0;
  for (std::size_t at = text.find(kBreak); at != std::u16string_view::npos;
       at = text.find(kBreak, start)) {
    pieces.emplace_back(text.substr(start, at - start));
    start = at + kBreak.size();
  }
  pieces.emplace_back(text.substr(start));
  return pieces;
}

std::int32_t Count(std::u16string_view text) {
  const std::vector<std::u16string> pieces = LinesOf(text);
  // An empty text counts 0, a single CR LF counts 1, and "a" counts 1 with or without a break
  // after it.
  return static_cast<std::int32_t>(pieces.size() - (pieces.back().empty() ? 1 : 0));
}

std::u16string Line(std::u16string_view text, std::int32_t i) {
  // An index out of range gives the same empty text as an empty line, so only Count tells them
  // apart.
  if (i < 0 || i >= Count(text))
    return std::u16string();
  std::u16string line = LinesOf(text)[static_cast<std::size_t>(i)];
  if (line.size() > kMaxLine)
    line.resize(kMaxLine);
  return line;
}

std::int32_t Add(std::u16string& text, std::u16string_view line) {
  // Taken before the text changes, since it is the index the new line will have.
  const std::int32_t index = Count(text);
  const bool at_line_start =
      text.empty() ||
      (text.size() >= 2 && std::u16string_view(text).substr(text.size() - 2) == kBreak);
  // The new line takes over the shape of the end: after a break it gets its own break, and after
  // an unfinished line it stays unfinished. "a" plus "b" gives "a", CR LF, "b".
  if (at_line_start) {
    text.append(line).append(kBreak);
  } else if (line.empty()) {
    // Needs two breaks: the first ends the present last line, the second makes the empty line
    // count. With one, Count would not grow.
    text.append(kBreak).append(kBreak);
  } else {
    text.append(kBreak).append(line);
  }
  return index;
}

Bounds PlacementFromFile(const std::optional<Bytes>& file) {
  // A line that is absent keeps its default, but a line that is present and malformed gives 0:
  // "10" and "abc" give 10, 0, 320, 240.
  Bounds bounds;
  if (!file)
    return bounds;
  // Only the lines that end within the file's first 4 KiB are read.
  Bytes start = *file;
  // A file of 4096 bytes or fewer is read whole, its last line too even without a break.
  if (start.size() > 4096) {
    const Detected detected = Detect(start);
    const bool utf16 = detected.encoding == &TextEncoding::Unicode() ||
                       detected.encoding == &TextEncoding::BigEndianUnicode();
    const bool little_endian = detected.encoding == &TextEncoding::Unicode();
    std::size_t end = 4096;
    // Keeps the cut between two code units as counted from the mark, so that the pairs read below
    // are real units.
    if (utf16)
      end -= (end - detected.mark_size) % 2;
    const std::size_t step = utf16 ? 2 : 1;
    while (end > detected.mark_size) {
      // Compares a whole unit in UTF-16, so a 0A byte inside another character, such as U+0A41, is
      // not taken for a break.
      const unsigned last = utf16 ? (little_endian ? start[end - 2] | start[end - 1] << 8
                                                   : start[end - 2] << 8 | start[end - 1])
                                  : start[end - 1];
      // The break stays inside the cut. If the limit falls between CR and LF, the CR alone still
      // ends the line, as Load makes it CR LF.
      if (last == kCR || last == kLF)
        break;
      end -= step;
    }
    // With no break before the limit only the mark is left, if there is one; the text is then
    // empty and the defaults stand.
    start.resize(end);
  }
  const std::u16string text = Load(start).text;
  // The same order as in PlacementFileFor; both must change together or the bounds do not survive
  // a restart.
  std::int32_t* const values[] = {&bounds.left, &bounds.top, &bounds.width, &bounds.height};
  const std::int32_t count = Count(text);
  for (std::int32_t i = 0; i < count && i < 4; ++i)
    *values[i] = TextToInt(Line(text, i));
  return bounds;
}

// The default bounds give the mark and then 50, 50, 320 and 240, each ended by CR LF, the last one
// too.
Bytes PlacementFileFor(const Bounds& bounds) {
  std::u16string text;
  for (const std::int32_t value : {bounds.left, bounds.top, bounds.width, bounds.height})
    text += IntToText(value) + u"\r\n";
  return FileBytes(TextEncoding::UTF8(), text);
}

bool KeepsEveryCharacter(const TextEncoding& encoding, std::u16string_view text) {
  if (encoding == TextEncoding::UTF8())
    return true;
  // A text that starts with U+FEFF is the case for the mark test: as ANSI it begins EF BB BF,
  // which Detect would take for the UTF-8 mark and drop.
  const Encoded encoded = Encode(encoding, text);
  if (!encoded.exact)
    return false;
  // Without a mark of its own, bytes that begin like a mark would be read
  // back in that mark's encoding.
  return !encoding.Mark().empty() || Detect(encoded.bytes).mark_size == 0;
}

Bytes WorkingFileFor(const TextEncoding* recorded, std::u16string_view text) {
  // A null `recorded` goes on to the ANSI choice, and so does a file that was read as UTF-16.
  if (recorded && *recorded == TextEncoding::UTF8())
    return FileBytes(TextEncoding::UTF8(), text);
  if (KeepsEveryCharacter(TextEncoding::ANSI(), text))
    return FileBytes(TextEncoding::ANSI(), text);
  return FileBytes(TextEncoding::UTF8(), text);
}

std::u16string Label(const TextEncoding& encoding) {
  if (encoding == TextEncoding::UTF8())
    return u"[UTF-8]";
  if (encoding == TextEncoding::UTF7())
    return u"[UTF-7]";
  if (encoding == TextEncoding::Unicode())
    return u"[Unicode]";
  if (encoding == TextEncoding::BigEndianUnicode())
    return u"[BigEndianUnicode]";
  if (encoding == TextEncoding::ASCII())
    return u"[ASCII]";
  // Also the answer for an encoding that equals none of those above.
  return u"[ANSI]";
}

}  // namespace dide::reference
