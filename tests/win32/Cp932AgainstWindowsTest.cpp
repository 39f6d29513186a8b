// The code page 932 converter of the Linux build held against Windows' own
// conversion, row by row over both measured tables in data/cp932: the table,
// Windows (MultiByteToWideChar / WideCharToMultiByte with code page 932) and
// our converter must agree on every row, so a change on any side shows. The
// code page is named in each call, so this holds in every pass whatever
// GetACP() is.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sys/cp932/Cp932.h"
#include "sys/win32/Win32.h"

namespace dide::cp932 {
namespace {

struct Row {
  std::string line;
  std::vector<unsigned> left;   // the bytes (decode) or the code point (encode)
  std::vector<unsigned> right;  // code units (decode) or bytes (encode)
  bool starred = false;         // undefined bytes, or Windows' default character
};

std::vector<unsigned> HexList(const std::string& field) {
  std::vector<unsigned> values;
  std::istringstream in(field);
  std::string word;
  while (in >> word)
    values.push_back(static_cast<unsigned>(std::stoul(word, nullptr, 16)));
  return values;
}

// The decode table writes its bytes without spaces: "8140".
std::vector<unsigned> HexBytes(const std::string& field) {
  std::vector<unsigned> values;
  for (std::size_t i = 0; i + 1 < field.size(); i += 2) {
    values.push_back(static_cast<unsigned>(std::stoul(field.substr(i, 2), nullptr, 16)));
  }
  return values;
}

// Rows of one table: the header is skipped, columns split at tabs; a "*"
// column, or a trailing " *", marks the row.
std::vector<Row> ReadTable(const char* name, bool packed_bytes) {
  std::vector<Row> rows;
  std::ifstream file(std::string(DIDE_DATA_DIR) + "/cp932/" + name);
  EXPECT_TRUE(file) << "cannot open " << name;
  std::string line;
  std::getline(file, line);
  while (std::getline(file, line)) {
    if (line.empty())
      continue;
    Row row;
    row.line = line;
    std::vector<std::string> columns;
    std::istringstream in(line);
    std::string column;
    while (std::getline(in, column, '\t'))
      columns.push_back(column);
    if (columns.size() < 2) {
      ADD_FAILURE() << "malformed row: " << line;
      continue;
    }
    std::string right = columns[1];
    if (right.size() >= 2 && right.compare(right.size() - 2, 2, " *") == 0) {
      row.starred = true;
      right.resize(right.size() - 2);
    }
    if (columns.size() >= 3 && columns[2] == "*")
      row.starred = true;
    row.left = packed_bytes ? HexBytes(columns[0]) : HexList(columns[0]);
    row.right = HexList(right);
    rows.push_back(std::move(row));
  }
  return rows;
}

TEST(Cp932AgainstWindows, EveryDecodeRow) {
  const std::vector<Row> rows = ReadTable("cp932-decode.tsv", true);
  ASSERT_FALSE(rows.empty());
  for (const Row& row : rows) {
    std::string bytes(row.left.begin(), row.left.end());
    // Windows.
    wchar_t units[8];
    const int length =
        MultiByteToWideChar(932, 0, bytes.data(), static_cast<int>(bytes.size()), units, 8);
    const std::vector<unsigned> windows(units, units + (length > 0 ? length : 0));
    const bool windows_refuses = MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, bytes.data(),
                                                     static_cast<int>(bytes.size()), units, 8) == 0;
    // Ours.
    const std::span<const std::byte> view(reinterpret_cast<const std::byte*>(bytes.data()),
                                          bytes.size());
    std::u16string ours(DecodedLength(view), u'\0');
    const bool ours_exact = Decode(view, ours.data());
    const std::vector<unsigned> ours_units(ours.begin(), ours.end());

    ASSERT_EQ(windows, row.right) << "Windows and the table differ: " << row.line;
    ASSERT_EQ(windows_refuses, row.starred) << "Windows and the table differ: " << row.line;
    ASSERT_EQ(ours_units, windows) << "ours and Windows differ: " << row.line;
    ASSERT_EQ(!ours_exact, windows_refuses) << "ours and Windows differ: " << row.line;
  }
}

TEST(Cp932AgainstWindows, EveryEncodeRow) {
  const std::vector<Row> rows = ReadTable("cp932-encode.tsv", false);
  ASSERT_FALSE(rows.empty());
  for (const Row& row : rows) {
    ASSERT_EQ(row.left.size(), 1u) << row.line;
    const wchar_t unit = static_cast<wchar_t>(row.left[0]);
    // Windows, with best fit as a save writes it, and without, as the
    // exactness check asks.
    char bytes[8];
    BOOL used_default = FALSE;
    const int length = WideCharToMultiByte(932, 0, &unit, 1, bytes, 8, nullptr, &used_default);
    const std::vector<unsigned> windows(
        reinterpret_cast<unsigned char*>(bytes),
        reinterpret_cast<unsigned char*>(bytes) + (length > 0 ? length : 0));
    BOOL inexact = FALSE;
    WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, &unit, 1, bytes, 8, nullptr, &inexact);
    // Ours.
    const std::u16string text(1, static_cast<char16_t>(unit));
    std::string ours(EncodedLength(text), '\0');
    const bool ours_exact = Encode(text, reinterpret_cast<std::byte*>(ours.data()));
    const std::vector<unsigned> ours_bytes(
        reinterpret_cast<unsigned char*>(ours.data()),
        reinterpret_cast<unsigned char*>(ours.data()) + ours.size());

    ASSERT_EQ(windows, row.right) << "Windows and the table differ: " << row.line;
    ASSERT_EQ(used_default != FALSE, row.starred) << "Windows and the table differ: " << row.line;
    ASSERT_EQ(ours_bytes, windows) << "ours and Windows differ: " << row.line;
    ASSERT_EQ(!ours_exact, inexact != FALSE) << "ours and Windows differ: " << row.line;
  }
}

}  // namespace
}  // namespace dide::cp932
