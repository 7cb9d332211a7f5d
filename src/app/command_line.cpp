// The command line's requests and files.
#include "app/command_line.h"

#include "base/version.h"

namespace velkor {

namespace {

constexpr const char* kEndOfOptions = "--";

} // namespace

CommandLineRequest RequestFromCommandLine(const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments) {
        if (argument == kEndOfOptions)
            break;
        if (argument == "--version")
            return CommandLineRequest::PrintVersion;
        if (argument == "--help" || argument == "-h")
            return CommandLineRequest::PrintHelp;
    }
    return CommandLineRequest::OpenFiles;
}

std::vector<std::string> FilesFromCommandLine(const std::vector<std::string>& arguments) {
    std::vector<std::string> files;
    bool optionsEnded = false;
    for (const std::string& argument : arguments) {
        if (argument.empty())
            continue;
        if (!optionsEnded && argument == kEndOfOptions)
            optionsEnded = true;
        else if (optionsEnded || argument[0] != '-')
            files.push_back(argument);
    }
    return files;
}

std::string VersionText() {
    return std::string("velkor ") + kVersion + " (" + kVersionLabel + ")\n";
}

std::string HelpText() {
    return "用法: velkor [选项] [文件.asm ...]\n"
           "Velkor 汇编语言可视化集成开发工具: 编辑、汇编、链接、运行和调试 16 位 DOS 程序。\n"
           "\n"
           "  文件.asm ...   打开这些源文件, 每个文件一个窗口\n"
           "                 (Velkor 已在运行时, 在那个 Velkor 中打开)\n"
           "  -h, --help     显示本帮助后退出\n"
           "  --version      显示版本后退出\n"
           "  --             其后的参数都是文件名, 即使以 - 开头\n"
           "\n"
           "Qt 的通用选项 (例如 -platform offscreen、-style fusion) 也可以使用。\n";
}

} // namespace velkor
