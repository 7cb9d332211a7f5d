// Starting DOSBox for the run command and the DOS prompt: the working folder
// is mounted as drive C: and the program runs there; the window stays open
// afterwards so that the user can read what the program printed. DOSBox is
// given an argument list (never a shell), and a folder whose name DOS cannot
// hold is reached through a link of a plain name, so no name can change what
// DOSBox runs.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velkor {

struct DosBoxCommand {
    std::string program;
    std::vector<std::string> arguments;
    std::string mountLink; // the link made for this run; empty for a plain folder
};

// The DOSBox program: `configured` when it names an executable file, else
// the one found on the PATH; nothing when there is none.
std::optional<std::string> FindDosBox(const std::string& configured = {});

inline constexpr const char* kDosBoxPackage = "dosbox";
// The message when DOSBox cannot be started.
std::string DosBoxMissingText();

// DOSBox with `folder` as C:, running `dosCommand` (empty: a C: prompt). With
// exitAfter, DOSBox ends when the command ends (used for unattended runs). A
// folder whose path is not plain is mounted through a new link to it in a
// folder of our own, named in `mountLink`.
DosBoxCommand DosBoxInFolder(const std::string& dosBox, const std::string& folder,
                             const std::string& dosCommand, bool exitAfter = false);

// Removes the command's link, if it made one (never the folder it leads to).
void RemoveMountLink(const DosBoxCommand& command);

// Starts DOSBox, which stays open when the window that started it closes; the
// link goes when DOSBox ends (the event loop reports it). False, with the link
// already removed, when DOSBox could not be started.
bool StartDosBox(const DosBoxCommand& command, const std::string& workingFolder);

} // namespace velkor
