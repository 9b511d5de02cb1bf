/*
 * Stands in where pictures cannot be made: a fixed refusal, no drawing.
 */
#include "preview/png_picture.h"

namespace sundial::preview {

bool pictures_available() { return false; }

Picture png_picture(const Screen&) {
  return {{}, "this build makes no pictures (it was built without libansilove)"};
}

}  // namespace sundial::preview
