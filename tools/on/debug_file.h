// The debug file the linker writes beside the program (NAME.dbg, see debuginfo/debug_info.h):
// the source files, the image's segments, each line's code and the named places, with
// paragraphs from the start of the load image (for a .COM program too: the debugger adds the
// segment it loaded the image at).
#pragma once

#include "debuginfo/debug_info.h"
#include "on/linker.h"

namespace velkor::on {

// Source files are listed once however many objects name them (DOS names: letter case does not
// matter), in the order they first appear.
debuginfo::DebugInfo debug_info_of(const Program& p);

} // namespace velkor::on
