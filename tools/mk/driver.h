// The mk command line. Build form, as the IDE runs it in the working directory:
//   mk INSTALLDIR/ NAME        reads NAME.asm, writes NAME.obj and NAME.log (all messages)
//   mk INSTALLDIR/ NAME -l     also writes the listing NAME.lst
//   mk INSTALLDIR/ NAME -g     adds the debug information (line numbers, named places) to the
//                              object; -l and -g may be given together, in either order
// Standalone form:
//   mk [options] FILE.asm [-o FILE.obj] [-l FILE.lst] [-g]   messages on standard output
// The source's name is a DOS name: when NAME.asm is missing, the file of that name in another
// letter case is read. Exit status 0 only when the object (and a listing asked for) was written
// without errors; after errors no object is left behind (a stale one is removed), but the
// listing is written. Every other status comes with a line saying why, in the log in the build
// form.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace velkor::mk {

// The banner line (never the classic vendor's wording).
extern const char* const kBanner;

// args excludes the program name. Standard output goes to out.
int run_mk(const std::vector<std::string>& args, std::ostream& out);

} // namespace velkor::mk
