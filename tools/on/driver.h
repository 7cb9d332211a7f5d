// The `on` command line. Two forms:
//   on INSTALLDIR/ NAME   links NAME.obj of the current directory into NAME.exe; every message
//                         goes to NAME.lng (CR LF lines), none to the terminal.
//   on [options] a.obj b.obj ... [-o prog.exe] [-map prog.map] [-com]
//                         messages on standard error.
// When the objects carry debug information (mk -g), NAME.dbg is written beside the executable
// in both forms, and the map gains the line-number section.
// The exit status is 0 only when the executable was written.
#pragma once

#include <string>
#include <vector>

namespace velkor::on {

int run(const std::vector<std::string>& args);

} // namespace velkor::on
