// Writing a tool's output file whole or not at all, shared by the assembler and the linker.
#pragma once

#include <string>
#include <string_view>

namespace velkor::omf {

// Writes bytes under a temporary name beside path, checks that every byte reached the file and
// that it closed cleanly, then renames it into place. On a full disk or any failed write the
// file at path stays as it was and no partial file is left; why then says what went wrong.
bool write_file_whole(const std::string& path, std::string_view bytes, std::string& why);

} // namespace velkor::omf
