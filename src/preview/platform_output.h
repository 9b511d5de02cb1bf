// Standard output as an ostream that writes through the platform, so that
// UTF-8 and colour sequences reach a Windows console as they are.
#pragma once

#include <ostream>
#include <streambuf>

#include "platform/platform.h"

namespace sundial::preview {

class PlatformOutputBuffer : public std::streambuf {
 public:
  explicit PlatformOutputBuffer(Platform& platform) : platform_(platform) {}

 protected:
  std::streamsize xsputn(const char* bytes, std::streamsize count) override {
    const std::string_view text(bytes, static_cast<std::size_t>(count));
    return platform_.write_standard_output(text) ? count : 0;
  }
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char byte = traits_type::to_char_type(c);
    return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
  }

 private:
  Platform& platform_;
};

class PlatformOutput : public std::ostream {
 public:
  explicit PlatformOutput(Platform& platform) : std::ostream(&buffer_), buffer_(platform) {}

 private:
  PlatformOutputBuffer buffer_;
};

}  // namespace sundial::preview
