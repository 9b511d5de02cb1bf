#include "check/findings.h"

namespace sundial {

// doscmd's COPY makes a new file with normal attributes.
HostRules host_rules() {
  return {.copy_keeps_read_only = false,
          .drives_from_environment = true,
          .installed_interpreter = SUNDIAL_INSTALLED_DOSCMD};
}

}  // namespace sundial
