// Asks Windows (under Wine, or on Windows itself) how it converts code page 932
// for the cases the measured tables cannot show: byte sequences longer than a
// pair, and surrogate code units, which the encode table leaves out.
//
// Build and run (Linux, with Wine; the ANSI code page must be 932):
//   i686-w64-mingw32-g++-posix -O2 -static -o /tmp/probe.exe tools/cp932-probe/probe.cpp
//   localedef -i ja_JP -f UTF-8 /tmp/loc/ja_JP.UTF-8
//   LOCPATH=/tmp/loc LC_ALL=ja_JP.UTF-8 wine /tmp/probe.exe            (built-in cases)
//   ... wine /tmp/probe.exe mb 81 0A 41      (bytes -> UTF-16)
//   ... wine /tmp/probe.exe wc D83D DE00     (UTF-16 -> bytes)
// Not part of the build.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

void Decode(const std::vector<unsigned char>& bytes) {
  const char* in = reinterpret_cast<const char*>(bytes.data());
  const int n = static_cast<int>(bytes.size());
  std::printf("mb");
  for (unsigned char b : bytes)
    std::printf(" %02X", b);
  wchar_t out[64];
  const int len = MultiByteToWideChar(932, 0, in, n, out, 64);
  std::printf("\t->");
  for (int i = 0; i < len; ++i)
    std::printf(" %04X", static_cast<unsigned>(out[i]));
  SetLastError(0);
  const int strict = MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, in, n, out, 64);
  std::printf("\tstrict=%d err=%lu\n", strict, GetLastError());
}

void Encode(const std::vector<wchar_t>& units) {
  const int n = static_cast<int>(units.size());
  std::printf("wc");
  for (wchar_t u : units)
    std::printf(" %04X", static_cast<unsigned>(u));
  char out[64];
  BOOL usedDefault = FALSE;
  const int len = WideCharToMultiByte(932, 0, units.data(), n, out, 64, nullptr, &usedDefault);
  const int measured = WideCharToMultiByte(932, 0, units.data(), n, nullptr, 0, nullptr, nullptr);
  std::printf("\t->");
  for (int i = 0; i < len; ++i)
    std::printf(" %02X", static_cast<unsigned char>(out[i]));
  std::printf("\tusedDefault=%d length=%d\n", usedDefault, measured);
}

}  // namespace

int main(int argc, char** argv) {
  std::printf("GetACP=%u\n", GetACP());
  if (argc >= 2) {
    const bool mb = argv[1][0] == 'm';
    std::vector<unsigned char> bytes;
    std::vector<wchar_t> units;
    for (int i = 2; i < argc; ++i) {
      const unsigned long v = std::strtoul(argv[i], nullptr, 16);
      bytes.push_back(static_cast<unsigned char>(v));
      units.push_back(static_cast<wchar_t>(v));
    }
    if (mb) {
      Decode(bytes);
    } else {
      Encode(units);
    }
    return 0;
  }
  // Bytes: a lead byte at the end, lead+00 inside a text, a swallowed trail.
  Decode({0x81});
  Decode({0x41, 0x81});
  Decode({0x82, 0xA0, 0x81});
  Decode({0x81, 0x00});
  Decode({0x81, 0x00, 0x41});
  Decode({0x41, 0x81, 0x00, 0x82, 0xA0});
  Decode({0x81, 0x0A, 0x41});
  Decode({0x81, 0x81, 0x41});
  Decode({0x81, 0x7F, 0x81, 0x40});
  Decode({0xFD, 0x41, 0xA0, 0x80});
  // Surrogates: a pair, a lone high, a lone low, reversed, in a text.
  Encode({0xD83D, 0xDE00});
  Encode({0xD800});
  Encode({0xDC00});
  Encode({0xDFFF});
  Encode({0xDBFF});
  Encode({0x41, 0xD800, 0x42});
  Encode({0x41, 0xDC00, 0x42});
  Encode({0xDC00, 0xD800});
  Encode({0xD800, 0xD800, 0xDC00});
  Encode({0x41, 0xD83D, 0xDE00, 0x42});
  Encode({0xD840, 0xDC0B});
  Encode({0x3042, 0xD83D, 0xDE00, 0x3044});
  // A best-fit substitute and an unmapped code point for comparison.
  Encode({0x00A9});
  Encode({0x00AB});
  Encode({0xFFFD});
  return 0;
}
