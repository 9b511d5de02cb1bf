// Findings about SUNDIAL.CFG itself: what ends the run while it is read,
// values that came from another line than their own, colour numbers
// that give no colour code, and lines that are never read.
#pragma once

#include <string_view>

#include "check/findings.h"
#include "check/settings_trace.h"

namespace sundial {

// directory: the current directory, as the operator knows it.
void find_settings_errors(const SettingsTrace& trace, std::string_view directory,
                          Findings& findings);
void find_settings_warnings(const SettingsTrace& trace, Findings& findings);

// A file saved as UTF-16 (an editor's "Unicode") gives values with a NUL
// byte after every letter, and whatever the run then does follows from
// that alone: the findings become the one that says so, with the status
// the run ends with.
void sum_up_if_utf16(const SettingsTrace& trace, Findings& findings);

}  // namespace sundial
