// The tool folder: beside the program first, then the installed layout.
#include "build/tool_folder.h"

#include "build/build_commands.h"

#include <filesystem>

#ifndef VELKOR_TOOL_FOLDER_FROM_PROGRAM
#define VELKOR_TOOL_FOLDER_FROM_PROGRAM "../libexec/velkor"
#endif

namespace velkor {

std::string InstalledToolFolderFromProgram() {
    return VELKOR_TOOL_FOLDER_FROM_PROGRAM;
}

std::string ToolFolder(const std::string& programFolder) {
    namespace fs = std::filesystem;
    const auto hasAssembler = [](const fs::path& folder) {
        std::error_code ignored;
        return fs::is_regular_file(ToolPath(folder.string(), "mk"), ignored);
    };
    const fs::path beside(programFolder);
    if (hasAssembler(beside))
        return programFolder;
    const fs::path installed = (beside / InstalledToolFolderFromProgram()).lexically_normal();
    if (hasAssembler(installed))
        return installed.string();
    return programFolder;
}

} // namespace velkor
