#include <gd.h>
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "preview/png_picture.h"

namespace sundial::preview {
namespace {

struct ImageDeleter {
  void operator()(gdImage* image) const { gdImageDestroy(image); }
};
using Image = std::unique_ptr<gdImage, ImageDeleter>;

Image picture_of(std::string_view screen_bytes) {
  const Picture picture = png_picture(convert_display_codes(screen_bytes, SampleValues{}));
  EXPECT_EQ(picture.error, "");
  EXPECT_TRUE(picture.png.starts_with("\x89PNG\r\n\x1a\n"));
  return Image(gdImageCreateFromPngPtr(static_cast<int>(picture.png.size()),
                                       const_cast<char*>(picture.png.data())));
}

std::uint32_t rgb_at(gdImage* image, int x, int y) {
  const int colour = gdImageGetPixel(image, x, y);
  return static_cast<std::uint32_t>(gdImageRed(image, colour) << 16 |
                                    gdImageGreen(image, colour) << 8 | gdImageBlue(image, colour));
}

// The colours drawn in one cell, the background first.
std::vector<std::uint32_t> colours_in_cell(gdImage* image, int column, int row) {
  std::vector<std::uint32_t> colours;
  for (int y = 0; y < kCellHeight; ++y)
    for (int x = 0; x < kCellWidth; ++x) {
      const std::uint32_t rgb = rgb_at(image, column * kCellWidth + x, row * kCellHeight + y);
      if (std::find(colours.begin(), colours.end(), rgb) == colours.end()) colours.push_back(rgb);
    }
  return colours;
}

TEST(PngPictureTest, EightyColumnsOfEightBySixteenCells) {
  struct Case {
    std::string bytes;
    int rows;
  };
  const Case cases[] = {
      {"@X0AGood morning, @X0F@FIRST@\r\n \r\n@PAUSE@\r\n", 3},
      {std::string(80, 'x') + "\r\ny", 2},  // the full row's line end adds none
      {std::string(81, 'x'), 2},
      {"A\r\n\r\n\r\n", 3},  // empty rows at the end stay in the picture
      {"A\nB\rC\tD\x1b[2J", 1},  // the file's control bytes are characters
      {"", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    const Image image = picture_of(c.bytes);
    ASSERT_TRUE(image);
    EXPECT_EQ(gdImageSX(image.get()), 80 * kCellWidth);
    EXPECT_EQ(gdImageSY(image.get()), c.rows * kCellHeight);
  }
}

// Whatever the bytes, the library draws the rows of our screen, no more
// and no fewer: none of the file's bytes acts on it.
TEST(PngPictureTest, RandomBytesKeepTheirRows) {
  std::mt19937 random(437);
  std::string bytes;
  while (bytes.size() < 20000)
    if (const char b = static_cast<char>(random() & 0xFF); b != 0x1A) bytes += b;
  const Screen screen = convert_display_codes(bytes, SampleValues{});
  const Image image = picture_of(bytes);
  ASSERT_TRUE(image);
  EXPECT_EQ(gdImageSY(image.get()), static_cast<int>(screen.rows.size()) * kCellHeight);
}

TEST(PngPictureTest, TheGreetingInTheVgaPalette) {
  const Image image = picture_of("@X0AGood morning, @X0F@FIRST@\r\n@X1E@PAUSE@");
  ASSERT_TRUE(image);
  // "G" in light green, "R" of the name in white, both on black.
  EXPECT_EQ(colours_in_cell(image.get(), 0, 0),
            (std::vector<std::uint32_t>{0x000000, 0x55FF55}));
  EXPECT_EQ(colours_in_cell(image.get(), 14, 0),
            (std::vector<std::uint32_t>{0x000000, 0xFFFFFF}));
  // The pause mark is black on light grey, whatever came before it.
  EXPECT_EQ(colours_in_cell(image.get(), 1, 1),
            (std::vector<std::uint32_t>{0xAAAAAA, 0x000000}));
  EXPECT_EQ(colours_in_cell(image.get(), 20, 1), (std::vector<std::uint32_t>{0x000000}));
}

TEST(PngPictureTest, BackgroundsAndBrownAsThePcShowsThem) {
  const Image image = picture_of("@X16#@X4E#@XC6#");
  ASSERT_TRUE(image);
  EXPECT_EQ(colours_in_cell(image.get(), 0, 0), (std::vector<std::uint32_t>{0x0000AA, 0xAA5500}));
  EXPECT_EQ(colours_in_cell(image.get(), 1, 0), (std::vector<std::uint32_t>{0xAA0000, 0xFFFF55}));
  // A blinking background of C is drawn as 4 (red), the picture being still.
  EXPECT_EQ(colours_in_cell(image.get(), 2, 0), (std::vector<std::uint32_t>{0xAA0000, 0xAA5500}));
}

}  // namespace
}  // namespace sundial::preview
