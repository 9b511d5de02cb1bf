#include "check/findings.h"

namespace sundial {

// cmd.exe's COPY keeps the attributes of its source; the drives are real;
// the interpreter is the system's own.
HostRules host_rules() {
  return {.copy_keeps_read_only = true, .drives_from_environment = false, .installed_interpreter = ""};
}

}  // namespace sundial
