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
};

// The DOSBox program: `configured` when it names an executable file, else
// the one found on the PATH; nothing when there is none.
std::optional<std::string> FindDosBox(const std::string& configured = {});

inline constexpr const char* kDosBoxPackage = "dosbox";
// The message when DOSBox cannot be started.
std::string DosBoxMissingText();

// A folder DOSBox can mount: the folder itself when its path is plain, else a
// link to it in a folder of our own. Empty when neither works.
std::string MountableFolder(const std::string& folder);

// DOSBox with `folder` as C:, running `dosCommand` (empty: a C: prompt). With
// exitAfter, DOSBox ends when the command ends (used for unattended runs).
DosBoxCommand DosBoxInFolder(const std::string& dosBox, const std::string& folder,
                             const std::string& dosCommand, bool exitAfter = false);

// Starts DOSBox detached; false when it could not be started.
bool StartDetached(const DosBoxCommand& command, const std::string& workingFolder);

} // namespace velkor
