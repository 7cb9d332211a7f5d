// What the build tools leave in their message files, turned into Output rows:
// line splitting, the banner filter, and the assembler's split of an error
// line into its location (column 0, which a click leads back to) and text.
#pragma once

#include "base/output_model.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velkor {

// The lines of a message file: CR and LF each end a line, empty lines are
// dropped, and bytes after the last line break form no line.
std::vector<std::string> SplitMessageLines(std::string_view bytes);

// A tool's banner: the line begins exactly with "Microsoft (R)" or "Copyright (C)".
bool IsBannerLine(std::string_view line);

// The row for one assembler line, or nothing for a banner. An error line
// begins with the source name (any letter case); its column 0 holds the text
// up to and including the third colon, without the file name.
std::optional<OutputLine> AssemblerLineFilter(std::string_view line, std::string_view sourceName);

// The row for one linker line, or nothing for a banner; the text is always in column 1.
std::optional<OutputLine> LinkerLineFilter(std::string_view line);

} // namespace velkor
