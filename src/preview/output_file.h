// The pages and pictures the operator asks for are files of the system the
// program runs on, named as its own tools name them (not through the
// host's drives).
#pragma once

#include <string>
#include <string_view>

namespace sundial::preview {

// Creates or replaces the file; on failure, why (the system's words).
std::string write_output_file(const std::string& name, std::string_view bytes);

}  // namespace sundial::preview
