// The screen's and the template's names, checked before the rebuild writes
// a batch file: they pass straight into the DEL, COPY and MOVE lines, so a
// name that the interpreter reads as more than one name, or that names one
// of the run's own files, would make the batch lines destroy something
// other than the one old screen.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "builder/settings.h"

namespace sundial {

// Why the run refuses the screen's name, in words an operator can act on
// (which byte, which rule), or nullopt when it is safe. The screen must
// not be the template's own last part either. Blanks at the end are
// ignored, as MS-DOS ignores them, and never appear in the text.
std::optional<std::string> screen_name_refusal(std::string_view screen_file,
                                               std::string_view template_file);
// The same for the template's name, which may hold a drive and
// directories but must not be one of the run's batch files. Either name
// is refused when an opening would cut its path (the screen's in the
// display directory) at 255 bytes.
std::optional<std::string> template_name_refusal(std::string_view template_file);

// Whether the screen's name is one that MS-DOS or Windows keeps for a
// device (PRN, LPT1.TXT, COM9, CONOUT$ ...), in any case, with blanks,
// dots or a colon at the end (COM1:), with a drive or a directory before
// it, or in the device namespace (\\.\...). The same list on every host,
// so both refuse the same names.
bool is_device_screen_name(std::string_view screen_file);

// The same for the template's name: COPY would read the console or a
// port, and wait there.
bool is_device_template_name(std::string_view template_file);

// Error 54 when the screen's or the template's name is a device, before
// any batch file is written: otherwise MAKENEW's COPY would send the
// template to that device (a printer, the console) before the opening of
// the screen refuses it, or read a device as the template. Then error 64
// when either of the two refusals above refuses.
void check_rebuild_names(const ScreenSettings& settings);

}  // namespace sundial
