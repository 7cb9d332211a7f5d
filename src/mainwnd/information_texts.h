// The three information texts of the Output window (version history,
// programming help, DEBUG command summary) and the operation that shows one:
// headings "其它信息" and the title with the columns swapped, an empty first
// row, one row per line. Some lines depend on the screen width.
#pragma once

#include "base/output_model.h"

#include <string>
#include <vector>

namespace velkor {

// Screens wider than this get the wide variants of the width-dependent lines.
inline constexpr int kNarrowScreenWidth = 800;

// The lines after the first empty row; `which` is OT_PROGRAMMING_HELP,
// OT_DEBUG_HELP or OT_VERSION.
std::vector<std::string> InformationTextLines(OutputText which, int screenWidth);
std::string InformationTextTitle(OutputText which);

// Fills the Output window with one text and notes which one it shows.
void ShowInformationText(OutputModel& output, OutputText which, int screenWidth);

} // namespace velkor
