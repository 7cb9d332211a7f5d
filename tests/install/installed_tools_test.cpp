// The IDE's tool lookup and build commands on the installed tree that
// check_install.sh laid out: from usr/bin the program finds its private tool
// folder, assembles and links a program there, and debugs with its debugger.
#include "build/build_commands.h"
#include "build/debug_launch.h"
#include "build/tool_folder.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace velkor {
namespace {

namespace fs = std::filesystem;

struct RecordingPrompts : BuildPrompts {
    std::vector<std::string> warnings;
    void warning(const std::string& caption, const std::string& text) override {
        warnings.push_back(caption + ": " + text);
    }
};

std::string fileText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(InstalledTree, TheProgramFindsItsToolsAndBuildsAProgram) {
    const char* root = std::getenv("VELKOR_INSTALLED_ROOT");
    const char* sources = std::getenv("VELKOR_SOURCE_DIR");
    ASSERT_NE(root, nullptr);
    ASSERT_NE(sources, nullptr);
    const fs::path bin = fs::path(root) / "usr" / "bin";
    ASSERT_TRUE(fs::exists(bin / "velkor")) << "install_tree lays the tree out first";

    const std::string tools = ToolFolder(bin.string());
    EXPECT_EQ(fs::path(tools), fs::path(root) / "usr" / "libexec" / "velkor");

    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const std::string program =
        fileText(fs::path(sources) / "tests" / "e2e" / "programs" / "hello.asm");
    ASSERT_FALSE(program.empty());
    const BuildSource source{program, "hello", work.path().toStdString(), tools};
    OutputModel output;
    RecordingPrompts prompts;
    Assemble(source, output, prompts);
    Link(source, output, prompts);
    EXPECT_TRUE(prompts.warnings.empty()) << prompts.warnings.front();
    const std::string exe = fileText(fs::path(work.path().toStdString()) / "hello.exe");
    EXPECT_EQ(exe.substr(0, 2), "MZ");

    const DebugLaunch debug = DebugProgram(tools, source.workingPath, source.buildName);
    EXPECT_EQ(fs::path(debug.program), fs::path(tools) / "debug");
    EXPECT_TRUE(fs::exists(debug.program));
}

} // namespace
} // namespace velkor
