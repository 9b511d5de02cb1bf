#include "services/visible_bytes.h"

#include <gtest/gtest.h>

namespace sundial {
namespace {

TEST(VisibleBytes, ShowsWhatATerminalWouldActOnAsHex) {
  using namespace std::string_literals;
  EXPECT_EQ(escaped_bytes(" A~"), " A~");
  EXPECT_EQ(escaped_bytes("\x00\x1f\x7f"s), "<00><1F><7F>");
  EXPECT_EQ(escaped_bytes("\x1b]2;PWNED\x07\x1b[2J"), "<1B>]2;PWNED<07><1B>[2J");
  EXPECT_EQ(escaped_bytes("\x80\x9b\xff"), "<80><9B><FF>");
}

}  // namespace
}  // namespace sundial
