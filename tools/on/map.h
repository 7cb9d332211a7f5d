// The map file: segments with start, stop, length and class, groups with their origin, publics
// sorted by name and by value, the line numbers of objects that carry them ("Line numbers for
// OBJ(SOURCE) segment NAME" and rows of "line frame:offset"), and the entry point, in the layout
// DOS linkers print.
#pragma once

#include "on/linker.h"

#include <string>

namespace velkor::on {

std::string write_map(const Program& p);

} // namespace velkor::on
