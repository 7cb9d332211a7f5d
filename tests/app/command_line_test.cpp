// The velkor command line: which arguments are files, and the requests that
// print and exit.
#include "app/command_line.h"
#include "base/version.h"

#include <gtest/gtest.h>

namespace velkor {
namespace {

using Files = std::vector<std::string>;

TEST(CommandLine, FilesAreTheArgumentsThatAreNotOptions) {
    struct Case {
        Files arguments;
        Files files;
    };
    const Case cases[] = {
        {{}, {}},
        {{"-style=fusion"}, {}},
        {{"-reverse", "prog", "other.asm"}, {"prog", "other.asm"}},
        {{""}, {}},
        {{"a.asm", "--", "-odd.asm", "--"}, {"a.asm", "-odd.asm", "--"}},
        {{"/home/ann/实验 1/hello.asm"}, {"/home/ann/实验 1/hello.asm"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FilesFromCommandLine(c.arguments), c.files)
            << ::testing::PrintToString(c.arguments);
}

TEST(CommandLine, VersionAndHelpAreAnsweredBeforeFilesAndNotAfterDashDash) {
    struct Case {
        Files arguments;
        CommandLineRequest request;
    };
    const Case cases[] = {
        {{"a.asm"}, CommandLineRequest::OpenFiles},
        {{"--version"}, CommandLineRequest::PrintVersion},
        {{"a.asm", "--help"}, CommandLineRequest::PrintHelp},
        {{"-h"}, CommandLineRequest::PrintHelp},
        {{"--", "--version"}, CommandLineRequest::OpenFiles},
        {{"--versions"}, CommandLineRequest::OpenFiles},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RequestFromCommandLine(c.arguments), c.request)
            << ::testing::PrintToString(c.arguments);
}

TEST(CommandLine, VersionTextNamesTheProgramAndItsVersion) {
    EXPECT_EQ(VersionText(), std::string("velkor ") + kVersion + " (测试版1.0)\n");
    const std::string help = HelpText();
    for (const char* option : {"--help", "--version", "文件.asm"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
}

} // namespace
} // namespace velkor
