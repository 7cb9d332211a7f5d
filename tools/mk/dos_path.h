// A file name as a DOS program writes it (INCLUDE LIB\IO.INC, NAME.ASM) on a host whose names are
// case-sensitive and separated by '/'.
#pragma once

#include <string>
#include <string_view>

namespace velkor::mk {

// The path of the file a DOS name means: backslashes are folder separators, and a folder or file
// that does not exist as written is the one whose name matches it in any letter case (the first
// in name order if several). When nothing matches, the name as written with '/' separators, so
// that a message shows what the program asked for.
std::string dos_path(std::string_view written);

} // namespace velkor::mk
