// The vector kernels of the codecs (scalar, SSE2 and AVX2 forms of each
// pass, decoding and encoding), a load's decode and a save's encoder, held
// against the plain references: every form of a pass gives what the rules
// give, a load's one-pass decode gives the text of decoding, normalising the
// breaks and cutting at the first U+0000 one after the other, and the save's
// chunks join up to the bytes of the whole text.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sys/AnsiCodePage.h"
#include "tests/fuzz/Check.h"
#include "tests/fuzz/Reference.h"
#include "tests/support/PlainForm.h"
#include "text/ChunkEncoder.h"
#include "text/Utf16Form.h"
#include "text/Utf8Form.h"
#include "text/Utf8FormChunks.h"
#include "text/Utf8FormLoad.h"
#include "text/simd/Kernels.h"

namespace {

namespace ref = dide::reference;
namespace simd = dide::simd;
using dide::TextEncoding;
using ref::Bytes;

// Filled past the end of the memory a pass writes, so that a write past the
// end shows.
constexpr std::size_t kGuard = 40;

std::size_t MissingHalves(const std::u16string& text) {
  return ref::NormaliseLineBreaks(text).size() - text.size();
}

std::u16string UpToNul(const std::u16string& text) {
  return text.substr(0, text.find(u'\0'));
}

void CheckUtf8Forms(const Bytes& bytes) {
  const std::optional<std::u16string> expected = ref::DecodeUtf8(bytes);
  for (const simd::Kernels& form : simd::AvailableKernels()) {
    const simd::Utf8Scan scan = form.scan_utf8(bytes.data(), bytes.size());
    FUZZ_CHECK(scan.well_formed == expected.has_value());
    if (!expected)
      continue;
    const std::u16string prefix = UpToNul(*expected);
    std::size_t nul = 0;
    while (nul < bytes.size() && bytes[nul] != 0)
      ++nul;
    FUZZ_CHECK(scan.units == expected->size());
    FUZZ_CHECK(scan.nul == nul);
    FUZZ_CHECK(scan.prefix_units == prefix.size());
    FUZZ_CHECK(scan.prefix_missing_halves == MissingHalves(prefix));

    for (const simd::Breaks breaks : {simd::Breaks::kAsTheyAre, simd::Breaks::kCrLf}) {
      const std::u16string want =
          breaks == simd::Breaks::kCrLf ? ref::NormaliseLineBreaks(*expected) : *expected;
      std::u16string out(want.size() + 1, u'\uFFFF');
      char16_t* end = form.convert_utf8(bytes.data(), bytes.size(), out.data(), breaks);
      FUZZ_CHECK(end == out.data() + want.size());
      out.resize(want.size());
      FUZZ_CHECK(out == want);
    }
  }
}

// The text's UTF-8, each form writing exactly its size and not a byte more.
void CheckUtf8EncodeForms(const std::u16string& text) {
  bool exact = false;
  const Bytes want = ref::EncodeUtf8(text, &exact);
  for (const simd::Kernels& form : simd::AvailableKernels()) {
    const simd::Utf8Size size = form.size_as_utf8(text.data(), text.size());
    FUZZ_CHECK(size.bytes == want.size());
    FUZZ_CHECK(size.exact == exact);
    Bytes out(want.size() + 32, 0xA5);
    form.encode_as_utf8(text.data(), text.size(), out.data());
    FUZZ_CHECK(std::equal(want.begin(), want.end(), out.begin()));
    for (std::size_t i = want.size(); i < out.size(); ++i)
      FUZZ_CHECK(out[i] == 0xA5);
  }
}

void CheckUnitForms(const Bytes& bytes) {
  const std::size_t count = bytes.size() / 2;
  for (const simd::UnitOrder order : {simd::UnitOrder::kNative, simd::UnitOrder::kSwapped}) {
    // In this processor's order, the units are little-endian.
    const std::u16string units = ref::DecodeUtf16(bytes, order == simd::UnitOrder::kNative);
    for (const simd::Kernels& form : simd::AvailableKernels()) {
      for (const simd::AtNul at_nul : {simd::AtNul::kGoOn, simd::AtNul::kStop}) {
        const simd::UnitScan scan = form.scan_units(bytes.data(), count, order, at_nul);
        const std::u16string scanned = at_nul == simd::AtNul::kStop ? UpToNul(units) : units;
        FUZZ_CHECK(scan.nul == scanned.size());
        FUZZ_CHECK(scan.missing_halves == MissingHalves(scanned));
      }
      for (const simd::Breaks breaks : {simd::Breaks::kAsTheyAre, simd::Breaks::kCrLf}) {
        const std::u16string want =
            breaks == simd::Breaks::kCrLf ? ref::NormaliseLineBreaks(units) : units;
        std::u16string out(want.size() + 1, u'\uFFFF');
        char16_t* end = form.copy_units(bytes.data(), count, out.data(), order, breaks);
        FUZZ_CHECK(end == out.data() + want.size());
        out.resize(want.size());
        FUZZ_CHECK(out == want);
      }
    }
  }
}

// The load's one pass against its three steps, for each encoding.
void CheckDecodeForControl(const Bytes& bytes) {
  for (const TextEncoding* encoding : {&TextEncoding::UTF8(), &TextEncoding::Unicode(),
                                       &TextEncoding::BigEndianUnicode(), &TextEncoding::ANSI()}) {
    const ref::Decoded decoded = ref::Decode(*encoding, bytes);
    const std::u16string normalised = ref::NormaliseLineBreaks(decoded.text);
    const std::u16string want = UpToNul(normalised);
    const dide::DecodedText got = dide::DecodeForControl(*encoding, ref::AsSpan(bytes));
    FUZZ_CHECK(got.text == want);
    FUZZ_CHECK(got.complete == (decoded.complete && want.size() == normalised.size()));
  }
}

// A save's encoder, given the text in chunks of the sizes `cuts` names (none
// ending between the halves of a surrogate pair), against the reference.
void CheckChunkEncoder(const std::u16string& text, const Bytes& cuts) {
  for (const TextEncoding* encoding : {&TextEncoding::UTF8(), &TextEncoding::Unicode(),
                                       &TextEncoding::BigEndianUnicode(), &TextEncoding::ANSI()}) {
    const ref::Encoded want = ref::Encode(*encoding, text);
    dide::ChunkEncoder encoder(*encoding);
    Bytes got;
    std::size_t next_cut = 0;
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t size = cuts.empty() ? text.size() : 1 + cuts[next_cut++ % cuts.size()];
      std::size_t end = std::min(text.size(), at + size);
      while (end < text.size() && text[end - 1] >= 0xD800 && text[end - 1] <= 0xDBFF)
        ++end;
      const Bytes bytes =
          ref::ToBytes(encoder.Encode(std::u16string_view(text).substr(at, end - at)));
      got.insert(got.end(), bytes.begin(), bytes.end());
      at = end;
    }
    FUZZ_CHECK(got == want.bytes);
    FUZZ_CHECK(encoder.Exact() == want.exact);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  (void)TextEncoding::ANSI();
  return 0;
}

// The paths of a UTF-8 control's text: its break pass in every form, the
// repair and UTF-16 reading of what a user can leave in it, a load into it
// and a save from it, in pieces and chunks of `piece` bytes.
void CheckUtf8FormPaths(const Bytes& bytes, std::size_t piece) {
  constexpr unsigned char kGuardByte = 0xA5;  // past the end of what a pass writes
  const unsigned char* in = bytes.data();
  const std::u16string wide(bytes.begin(), bytes.end());  // breaks are single bytes
  const std::u16string normal = ref::NormaliseLineBreaks(wide);
  for (const simd::Kernels& form : simd::AvailableKernels()) {
    std::vector<unsigned char> out(2 * bytes.size() + kGuard, kGuardByte);
    const unsigned char* begin = out.data();
    const unsigned char* end = form.copy_utf8_breaks(in, bytes.size(), out.data());
    FUZZ_CHECK(std::u16string(begin, end) == normal);
    FUZZ_CHECK(std::all_of(out.begin() + (end - begin), out.end(),
                           [](unsigned char b) { return b == kGuardByte; }));
  }

  for (const bool generalised : {false, true}) {
    bool read_exact = true;
    const std::u16string text = ref::DecodeUtf8Lenient(bytes, generalised, &read_exact);
    bool write_exact = true;
    const Bytes expected = ref::EncodeUtf8(text, &write_exact);
    std::vector<unsigned char> out(3 * bytes.size() + kGuard, kGuardByte);
    const dide::Utf8Repair repair = dide::RepairUtf8(
        in, bytes.size(), out.data(),
        generalised ? dide::Surrogates::kGeneralised : dide::Surrogates::kIllFormed);
    FUZZ_CHECK(Bytes(out.data(), repair.end) == expected);
    FUZZ_CHECK(repair.exact == (read_exact && write_exact));
    FUZZ_CHECK(std::all_of(out.end() - kGuard, out.end(),
                           [](unsigned char b) { return b == kGuardByte; }));
  }

  bool form_exact = true;
  const std::u16string form_text = ref::DecodeUtf8Lenient(bytes, true, &form_exact);
  const std::string control_bytes(bytes.begin(), bytes.end());
  FUZZ_CHECK(dide::Utf16FromUtf8Form(control_bytes) == form_text);
  const Bytes form_bytes = ref::EncodeUtf8Form(form_text);
  FUZZ_CHECK(dide::Utf8FormFromUtf16(form_text) ==
             std::string(form_bytes.begin(), form_bytes.end()));
  // A save writes the text up to its first U+0000.
  const Bytes before_nul(bytes.begin(), std::find(bytes.begin(), bytes.end(), 0));
  bool saved_exact = true;
  const std::u16string saved_text = ref::DecodeUtf8Lenient(before_nul, true, &saved_exact);
  for (const TextEncoding* encoding : {&TextEncoding::UTF8(), &TextEncoding::ANSI()}) {
    const ref::Encoded expected = ref::Encode(*encoding, saved_text);
    Bytes written;
    bool exact = true;
    dide::EncodeUtf8FormInChunks(
        control_bytes, *encoding,
        [&](std::span<const std::byte> part, bool exact_so_far) {
          const auto* p = reinterpret_cast<const unsigned char*>(part.data());
          written.insert(written.end(), p, p + part.size());
          exact = exact_so_far;
          return true;
        },
        piece);
    FUZZ_CHECK(written == expected.bytes);
    FUZZ_CHECK(exact == (saved_exact && expected.exact));
  }
  for (const TextEncoding* encoding :
       {&TextEncoding::UTF8(), &TextEncoding::ANSI(), &TextEncoding::Unicode(),
        &TextEncoding::BigEndianUnicode()}) {
    // The same bytes as a file in this encoding, loaded into the control
    // (which gives the file's memory back as it goes): in one piece, and in
    // pieces of a few bytes.
    const ref::Decoded decoded = ref::Decode(*encoding, bytes);
    std::u16string text = ref::NormaliseLineBreaks(decoded.text);
    bool complete = decoded.complete;
    if (const std::size_t nul = text.find(u'\0'); nul != std::u16string::npos) {
      text.resize(nul);
      complete = false;
    }
    const Bytes form = ref::EncodeUtf8Form(text);
    for (const std::size_t given : {bytes.size(), 1 + piece % 7}) {
      Bytes file = bytes;
      dide::test::PlainControl control(dide::test::TextForm::kUtf8);
      control.SetPieceSize(piece);
      const std::unique_ptr<dide::TextLoad> load = control.BeginLoad(*encoding, file.size());
      for (std::size_t at = 0; at < file.size(); at += given) {
        const std::size_t size = std::min(given, file.size() - at);
        FUZZ_CHECK(load->Append(std::as_writable_bytes(std::span(file.data() + at, size))));
      }
      const dide::LoadResult loaded = load->Finish();
      FUZZ_CHECK(loaded.taken);
      FUZZ_CHECK(control.Bytes() ==
                 std::string_view(reinterpret_cast<const char*>(form.data()), form.size()));
      FUZZ_CHECK(loaded.complete == complete);
    }
  }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Bytes bytes(data, data + size);

  CheckUtf8Forms(bytes);
  CheckUtf8EncodeForms(ref::DecodeUtf16(bytes, true));
  CheckUnitForms(bytes);
  CheckDecodeForControl(bytes);
  // The chunks cut where the input's first bytes say.
  const std::u16string text = ref::DecodeUtf16(bytes, true);
  CheckChunkEncoder(text, {});
  CheckChunkEncoder(text, Bytes(bytes.begin(), bytes.begin() + std::min<std::size_t>(4, size)));
  CheckUtf8FormPaths(bytes, 8 + (size != 0 ? data[0] & 63 : 0));
  return 0;
}
