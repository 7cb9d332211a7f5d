// The velkor command line: the source files to open, and the two requests
// answered without a window (--version, --help).
#pragma once

#include <string>
#include <vector>

namespace velkor {

enum class CommandLineRequest { OpenFiles, PrintVersion, PrintHelp };

// --version or --help (-h) anywhere before "--"; otherwise the files are opened.
CommandLineRequest RequestFromCommandLine(const std::vector<std::string>& arguments);

// The files named by the arguments after the program name, in order. Options
// (beginning with "-") are not file names, except after "--".
std::vector<std::string> FilesFromCommandLine(const std::vector<std::string>& arguments);

// What --version and --help print, each ending with a newline.
std::string VersionText();
std::string HelpText();

} // namespace velkor
