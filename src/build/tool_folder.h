// Where the IDE finds its tools (mk, on, debug and the assembler's include
// folder). In the build tree they sit beside the program; an installed
// program keeps them in a private folder (libexec/velkor), so that the
// generic names mk, on and debug stay off the PATH.
#pragma once

#include <string>

namespace velkor {

// The installed tools' folder relative to the folder of the program, as the
// install rules lay it out ("../libexec/velkor").
std::string InstalledToolFolderFromProgram();

// The tool folder for a program in `programFolder`: the program's own folder
// when mk is there, else the installed tool folder when mk is there, else the
// program's folder (the message that mk cannot be started then names it).
std::string ToolFolder(const std::string& programFolder);

} // namespace velkor
