/*
 * Writes the bytes through C stdio in binary mode and returns the first failure as text.
 */
#include "preview/output_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace sundial::preview {

std::string write_output_file(const std::string& name, std::string_view bytes) {
  std::FILE* file = std::fopen(name.c_str(), "wb");
  if (!file) return std::strerror(errno);
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose can change errno, so the cause of a short write is kept first.
  const int write_cause = errno;
  const bool closed = std::fclose(file) == 0;
  if (!written) return std::strerror(write_cause);
  if (!closed) return std::strerror(errno);
  return {};
}

}  // namespace sundial::preview
