#include "check/findings.h"

namespace sundial {

// doscmd's COPY makes a new file with normal attributes.
HostRules host_rules() { return {.copy_keeps_read_only = false, .drives_from_environment = true}; }

}  // namespace sundial
