#include "preview/html_output.h"

#include <cstdio>

#include "services/cp437.h"

namespace sundial::preview {
namespace {

constexpr std::string_view kPageStart = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>)";

// 80 columns of the screen's own background; the text colour of a cell
// is always given by its run. A row is as high as its font (16 px, the
// picture's cell) and each run a box of that height that clips its glyphs,
// so the backgrounds, block and box-drawing characters of one row meet
// those of the next with no dark line between. Blinking text starts in its
// visible half: a page printed or captured as it is first drawn shows it.
constexpr std::string_view kStyle = R"(</title>
<style>
body { background: #1C1C1C; margin: 2em; }
pre.screen { width: 80ch; margin: 0 auto; padding: 0.5em 1ch; background: #000000;
  color: #AAAAAA; font-family: "Courier New", Courier, monospace; font-size: 16px;
  line-height: 16px; overflow: hidden; }
pre.screen span { display: inline-block; height: 16px; vertical-align: top; overflow: hidden; }
.blink { animation: blink 1.07s step-end infinite; }
@keyframes blink { 50% { color: transparent; } }
@media print { .blink { animation: none; } }
</style>
</head>
<body>
<pre class="screen">)";

constexpr std::string_view kPageEnd = "</pre>\n</body>\n</html>\n";

std::string css_colour(int pc_colour) {
  char text[8];
  std::snprintf(text, sizeof text, "#%06X", static_cast<unsigned>(kPcColours[pc_colour].vga_rgb));
  return text;
}

std::string escaped_character(std::uint8_t byte) {
  switch (byte) {
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '&': return "&amp;";
    case '"': return "&quot;";
    default: return utf8_of(cp437_character(byte));
  }
}

std::string escaped(std::string_view bytes) {
  std::string text;
  for (const char c : bytes) text += escaped_character(static_cast<std::uint8_t>(c));
  return text;
}

std::string span_start(Attribute attribute) {
  std::string tag = "<span";
  if (blinks(attribute)) tag += " class=\"blink\"";
  return tag + " style=\"color:" + css_colour(foreground_of(attribute)) +
         ";background-color:" + css_colour(background_of(attribute)) + "\">";
}

// One span for each run of cells in the same colours.
std::string html_row(const Row& row) {
  std::string text;
  for (std::size_t i = 0; i < row.size();) {
    const Attribute attribute = row[i].attribute;
    text += span_start(attribute);
    for (; i < row.size() && row[i].attribute == attribute; ++i)
      text += escaped_character(row[i].character);
    text += "</span>";
  }
  return text;
}

}  // namespace

std::string html_page(const Screen& screen, std::string_view title) {
  std::string page(kPageStart);
  page += escaped(title) + " - sundial-preview";
  page += kStyle;
  for (const Row& row : screen.rows) page += html_row(row) + "\n";
  page += kPageEnd;
  return page;
}

}  // namespace sundial::preview
