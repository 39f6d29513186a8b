// The process runs with the ANSI code page 65001 (its manifest asks for
// UTF-8). Without this the cases for 65001 beside it would be skipped
// quietly and prove nothing.
#include <gtest/gtest.h>

#include "sys/AnsiCodePage.h"
#include "sys/win32/Win32.h"
#include "text/AnsiCodec.h"
#include "text/TextEncoding.h"

namespace dide {
namespace {

TEST(Utf8Process, TheAnsiCodePageIs65001AndTheTextLayerConvertsIt) {
  EXPECT_EQ(GetACP(), 65001u);
  EXPECT_EQ(sys::AnsiCodePage(), 65001u);
  EXPECT_TRUE(AnsiCodec::System().IsUtf8());
  const std::span<const std::byte> mark = TextEncoding::ANSI().Mark();
  ASSERT_EQ(mark.size(), 3u);
  EXPECT_EQ(mark[0], std::byte{0xEF});
  EXPECT_EQ(mark[1], std::byte{0xBB});
  EXPECT_EQ(mark[2], std::byte{0xBF});
  EXPECT_NE(&TextEncoding::ANSI(), &TextEncoding::UTF8());
}

}  // namespace
}  // namespace dide
