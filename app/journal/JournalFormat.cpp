/*
 * Writes and reads the byte form of a journal. MakeJournalStart puts the mark, version, header
 * record and text record into a sink, and MakeEditRecord builds each later edit as one string, so
 * the two together must produce what ReadJournal expects. ReadJournal walks the bytes with
 * RecordReader, checks the header and text records first, then replays each edit in a GapText. A
 * torn tail merely ends the replay, while a whole record that does not fit makes the journal
 * unusable.
 */
#include "app/journal/JournalFormat.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "util/Fingerprint.h"

namespace dide::journal {
namespace {

constexpr char kMark[8] = {'D', 'i', 'd', 'e', 'J', 'n', 'l', '\n'};
// 8 bytes of mark and 4 of version, so the first record begins at offset 12.
constexpr std::size_t kStartSize = sizeof kMark + 4;
// Kind, length and checksum around each payload.
constexpr std::size_t kKindSize = 1;
constexpr std::size_t kLengthSize = 8;
constexpr std::size_t kChecksumSize = 8;
// 1 + 8 + 8 = 17 bytes around each payload, so an edit that inserts 3 bytes has a payload of 16 +
// 3 and takes 36 bytes.
constexpr std::size_t kFrameSize = kKindSize + kLengthSize + kChecksumSize;

enum Kind : std::uint8_t { kHeader = 'H', kText = 'T', kEdit = 'E' };

enum FileState : std::uint8_t { kNotHeldWhole = 0, kMissing = 1, kRead = 2 };
// The text's form: UTF-8 (1 was UTF-16 in no journal ever written).
enum FormCode : std::uint8_t { kFormUtf8 = 2 };

// The order is part of the format: UTF8 is stored as 1 and ANSI as 6, so moving an entry would
// make existing journals name another encoding.
const TextEncoding* const kEncodings[] = {
    &TextEncoding::UTF8(),    &TextEncoding::UTF7(),
    &TextEncoding::Unicode(), &TextEncoding::BigEndianUnicode(),
    &TextEncoding::ASCII(),   &TextEncoding::ANSI()};

// Low byte first: 300 in 4 bytes becomes 2C 01 00 00, whatever the machine's own byte order.
void PutNumber(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i)
    out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// The caller must have checked that `bytes` bytes are there. Each one is widened to 64 bits before
// the shift, since shifts reach 56.
std::uint64_t GetNumber(const std::byte* p, int bytes) {
  std::uint64_t value = 0;
  for (int i = 0; i < bytes; ++i)
    value |= std::uint64_t{static_cast<std::uint8_t>(p[i])} << (8 * i);
  return value;
}

std::span<const std::byte> AsBytes(std::string_view text) {
  return std::as_bytes(std::span(text.data(), text.size()));
}

// Kind and length, as they begin a record and its checksum.
std::string FrameStart(Kind kind, std::uint64_t length) {
  std::string start;
  start.push_back(static_cast<char>(kind));
  PutNumber(start, length, kLengthSize);
  return start;
}

// A whole record of `kind` around `payload`, given in pieces, into `sink`.
sys::Status MakeRecord(sys::ByteSink& sink, Kind kind,
                       std::initializer_list<std::span<const std::byte>> payload) {
  // The length stands before the payload and the sink only appends, so the pieces are measured in
  // a first pass.
  std::uint64_t length = 0;
  for (const auto piece : payload)
    length += piece.size();
  const std::string start = FrameStart(kind, length);
  Fingerprinter checksum;
  // The checksum starts with kind and length, so damage to either is caught as well as damage to
  // the payload.
  checksum.Add(AsBytes(start));
  if (sys::Status s = sink.Append(AsBytes(start)); !s)
    return s;
  for (const auto piece : payload) {
    checksum.Add(piece);
    if (sys::Status s = sink.Append(piece); !s)
      return s;
  }
  std::string end;
  PutNumber(end, checksum.Digest(), kChecksumSize);
  return sink.Append(AsBytes(end));
}

std::string HeaderPayload(const JournalHeader& header) {
  std::string payload;
  payload.push_back(static_cast<char>(kFormUtf8));
  const FileState state = !header.shown_file             ? kNotHeldWhole
                          : header.shown_file->Present() ? kRead
                                                         : kMissing;
  payload.push_back(static_cast<char>(state));
  PutNumber(payload, header.shown_file ? header.shown_file->Size() : 0, 8);
  PutNumber(payload, header.shown_file ? header.shown_file->Fingerprint() : 0, 8);
  // The encoding by its place in kEncodings, from 1; 0 for none.
  std::uint8_t code = 0;
  // Encodings are compared by address: an encoding object outside the table is stored as 0, like
  // none.
  for (std::size_t i = 0; i < std::size(kEncodings); ++i) {
    if (header.encoding == kEncodings[i])
      code = static_cast<std::uint8_t>(i + 1);
  }
  payload.push_back(static_cast<char>(code));
  return payload;
}

std::optional<JournalHeader> ParseHeader(std::span<const std::byte> payload) {
  // Form at 0, state at 1, size at 2, fingerprint at 10, encoding at 18: 19 bytes, and no other
  // length is accepted.
  constexpr std::size_t kFixed = 2 + 8 + 8 + 1;
  if (payload.size() != kFixed)
    return std::nullopt;
  JournalHeader header;
  if (GetNumber(payload.data(), 1) != kFormUtf8)
    return std::nullopt;
  const std::uint64_t size = GetNumber(payload.data() + 2, 8);
  const std::uint64_t fingerprint = GetNumber(payload.data() + 10, 8);
  switch (GetNumber(payload.data() + 1, 1)) {
    // The size and fingerprint were written as 0 here and are ignored; shown_file stays empty.
    case kNotHeldWhole:
      break;
    case kMissing:
      header.shown_file = FileOnDisk::Missing();
      break;
    case kRead:
      header.shown_file = FileOnDisk::Read(size, fingerprint);
      break;
    default:
      return std::nullopt;
  }
  const std::uint64_t code = GetNumber(payload.data() + kFixed - 1, 1);
  if (code > std::size(kEncodings))
    return std::nullopt;
  if (code > 0)
    header.encoding = kEncodings[code - 1];
  return header;
}

// The records of a journal, one at a time.
class RecordReader {
 public:
  // `bytes` must hold at least kStartSize bytes, because Next takes a subspan from there;
  // ReadJournal checks this first.
  explicit RecordReader(std::span<const std::byte> bytes) : bytes_(bytes) {}

  // The next whole record whose checksum holds; false at the end of the
  // whole records.
  bool Next(Kind& kind, std::span<const std::byte>& payload) {
    const std::span<const std::byte> rest = bytes_.subspan(offset_);
    if (rest.size() < kFrameSize)
      return false;
    const std::uint64_t length = GetNumber(rest.data() + kKindSize, kLengthSize);
    // The subtraction cannot wrap after the test above, whereas adding the frame to a damaged,
    // huge length could. With 40 bytes left, a length up to 23 passes.
    if (length > rest.size() - kFrameSize)
      return false;
    const std::size_t body = kKindSize + kLengthSize + static_cast<std::size_t>(length);
    if (FingerprintOf(rest.first(body)) != GetNumber(rest.data() + body, kChecksumSize))
      return false;
    // Any byte value can come out here, so callers compare it with the kind they expect.
    kind = static_cast<Kind>(rest[0]);
    payload = rest.subspan(kKindSize + kLengthSize, static_cast<std::size_t>(length));
    // The offset moves only past a record that passed its checksum, so Offset() is the end of the
    // last whole one.
    offset_ += body + kChecksumSize;
    return true;
  }

  std::size_t Offset() const { return offset_; }

 private:
  std::span<const std::byte> bytes_;
  std::size_t offset_ = kStartSize;
};

// The text as the edits change it: a gap at the place of the last edit, so
// that typing in one place costs no more than the typed bytes.
class GapText {
 public:
  // The gap starts empty at the end of the text; the first insertion that needs room widens it.
  explicit GapText(std::span<const std::byte> text)
      : bytes_(reinterpret_cast<const char*>(text.data()), text.size()),
        gap_start_(text.size()),
        gap_end_(text.size()) {}

  std::size_t Size() const { return bytes_.size() - (gap_end_ - gap_start_); }

  // Needs at + removed <= Size(). Removed bytes are just swallowed by the gap, and the inserted
  // ones then fill it from its start.
  void Replace(std::size_t at, std::size_t removed, std::span<const std::byte> inserted) {
    MoveGapTo(at);
    gap_end_ += removed;
    if (gap_end_ - gap_start_ < inserted.size())
      Widen(inserted.size());
    std::memcpy(bytes_.data() + gap_start_, inserted.data(), inserted.size());
    gap_start_ += inserted.size();
  }

  std::string Take() {
    // Closing the gap leaves the plain text. The object is spent afterwards, as its string is
    // moved out.
    bytes_.erase(gap_start_, gap_end_ - gap_start_);
    return std::move(bytes_);
  }

 private:
  void MoveGapTo(std::size_t at) {
    char* p = bytes_.data();
    if (at < gap_start_) {
      const std::size_t moved = gap_start_ - at;
      // Only the bytes between the old and new place move. With "ab__cd" and at = 1, the b goes to
      // index 3, giving "a__bcd". Source and target overlap when more bytes move than the gap is
      // wide, hence memmove.
      std::memmove(p + gap_end_ - moved, p + at, moved);
      gap_start_ = at;
      gap_end_ -= moved;
    } else if (at > gap_start_) {
      const std::size_t moved = at - gap_start_;
      std::memmove(p + gap_start_, p + gap_end_, moved);
      gap_start_ += moved;
      gap_end_ += moved;
    }
  }

  void Widen(std::size_t needed) {
    // Growing by at least half the buffer keeps many small insertions from each shifting the tail:
    // one typed byte in a 100-byte text opens 4096 bytes.
    const std::size_t grow = std::max(needed, std::max<std::size_t>(bytes_.size() / 2, 4096));
    bytes_.insert(gap_end_, grow, '\0');
    gap_end_ += grow;
  }

  std::string bytes_;
  std::size_t gap_start_;
  std::size_t gap_end_;
};

// Whether `bytes` hold a U+0000, which no control's text holds.
bool HoldsNul(std::span<const std::byte> bytes) {
  return std::find(bytes.begin(), bytes.end(), std::byte{0}) != bytes.end();
}

}  // namespace

sys::Status MakeJournalStart(sys::ByteSink& sink, const JournalHeader& header,
                             std::span<const std::byte> text) {
  std::string start(kMark, sizeof kMark);
  PutNumber(start, kVersion, 4);
  if (sys::Status s = sink.Append(AsBytes(start)); !s)
    return s;
  const std::string payload = HeaderPayload(header);
  if (sys::Status s = MakeRecord(sink, kHeader, {AsBytes(payload)}); !s)
    return s;
  return MakeRecord(sink, kText, {text});
}

void MakeEditRecord(const TextEdit& edit, std::string& record) {
  std::string numbers;
  PutNumber(numbers, edit.position, 8);
  PutNumber(numbers, edit.removed, 8);
  // `record` is overwritten before the inserted bytes are read, so edit.inserted must not point
  // into it.
  record = FrameStart(kEdit, numbers.size() + edit.inserted.size());
  record += numbers;
  record.append(reinterpret_cast<const char*>(edit.inserted.data()), edit.inserted.size());
  // Taken over kind, length and payload before it is appended itself, which matches the checksum
  // MakeRecord writes.
  PutNumber(record, FingerprintOf(AsBytes(record)), kChecksumSize);
}

JournalReading ReadJournal(std::span<const std::byte> bytes) {
  JournalReading reading;
  // The size test comes first so that the mark and version are read only when their 12 bytes
  // exist.
  if (bytes.size() < kStartSize || std::memcmp(bytes.data(), kMark, sizeof kMark) != 0 ||
      GetNumber(bytes.data() + sizeof kMark, 4) != kVersion) {
    return reading;
  }
  RecordReader records(bytes);
  Kind kind{};
  std::span<const std::byte> payload;
  if (!records.Next(kind, payload) || kind != kHeader)
    return reading;
  const std::optional<JournalHeader> header = ParseHeader(payload);
  if (!header)
    return reading;
  reading.header = *header;
  if (!records.Next(kind, payload) || kind != kText)
    return reading;
  if (HoldsNul(payload))
    return reading;

  GapText text(payload);
  // Set before any edit is read, so a journal holding only header and text is usable too.
  std::size_t whole_size = records.Offset();
  while (records.Next(kind, payload)) {
    // Position and removed take 16 bytes. A record of another kind with a good checksum is not a
    // torn tail, so the whole journal is refused.
    if (kind != kEdit || payload.size() < 16)
      return reading;
    const std::uint64_t position = GetNumber(payload.data(), 8);
    const std::uint64_t removed = GetNumber(payload.data() + 8, 8);
    const auto inserted = payload.subspan(16);
    const std::uint64_t size = text.Size();
    // Measured against the text as the earlier edits left it. Testing position first keeps the
    // subtraction from wrapping: in 10 bytes, position 8 with 3 removed fails, as 3 > 2.
    if (position > size || removed > size - position || HoldsNul(inserted)) {
      return reading;
    }
    text.Replace(static_cast<std::size_t>(position), static_cast<std::size_t>(removed), inserted);
    whole_size = records.Offset();
    ++reading.edits;
  }
  // Reached only when every whole record applied; earlier returns leave `usable` false even if the
  // header is already filled in.
  reading.text = text.Take();
  reading.whole_size = whole_size;
  reading.usable = true;
  return reading;
}

}  // namespace dide::journal
