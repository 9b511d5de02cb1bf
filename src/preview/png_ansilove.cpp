#include <ansilove.h>


#include "preview/png_picture.h"
#include "preview/text_output.h"

namespace sundial::preview {
namespace {

// The library takes our bytes without owning them; they must be out of
// its hands before it frees what is its own.
struct Renderer {
  ansilove_ctx context{};
  ansilove_options options{};
  ~Renderer() {
    context.buffer = nullptr;
    context.length = 0;
    ansilove_clean(&context);
  }
};

}  // namespace

bool pictures_available() { return true; }

Picture png_picture(const Screen& screen) {
  std::string ansi = pc_ansi_text(screen);
  if (ansi.empty()) ansi.push_back(' ');  // the library refuses an empty input
  Renderer renderer;
  if (ansilove_init(&renderer.context, &renderer.options) != 0)
    return {{}, "cannot start libansilove"};
  renderer.options.font = ANSILOVE_FONT_CP437;
  renderer.options.bits = kCellWidth;
  renderer.options.columns = static_cast<std::int16_t>(kScreenColumns);
  renderer.context.buffer = reinterpret_cast<std::uint8_t*>(ansi.data());
  renderer.context.length = ansi.size();
  if (ansilove_ansi(&renderer.context, &renderer.options) != 0) {
    std::string message = "libansilove: ";
    message.append(ansilove_error(&renderer.context));
    return {{}, message};
  }
  const auto* png = reinterpret_cast<const char*>(renderer.context.png.buffer);
  return {std::string(png, static_cast<std::size_t>(renderer.context.png.length)), {}};
}

}  // namespace sundial::preview
