// Composing the debugger's command line.
#include "build/debug_launch.h"

#include "build/build_commands.h"

namespace velkor {

DebugLaunch DebugProgram(const std::string& installFolder, const std::string& workingPath,
                         const std::string& buildName) {
    DebugLaunch launch;
    launch.program = ToolPath(installFolder, "debug");
    // The console window shows each typed line, so the debugger does not echo it again.
    launch.arguments = {"--console", buildName + ".exe"};
    launch.workingFolder = WorkingFolder(workingPath);
    launch.title = "调试 - " + buildName + ".exe";
    return launch;
}

std::string DebuggerMissingText(const std::string& program) {
    return "无法启动调试程序：\n" + program + "\n请重新编译安装 Velkor。";
}

} // namespace velkor
