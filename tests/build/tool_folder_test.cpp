// The tool folder the IDE uses: beside the program in the build tree, the
// private folder in an installed tree, and the program's folder when neither
// has the assembler.
#include "build/build_commands.h"
#include "build/tool_folder.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace velkor {
namespace {

namespace fs = std::filesystem;

class ToolFolderTree : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = scratch_.path();
        fs::create_directories(bin());
    }

    fs::path bin() const { return root_ / "usr" / "bin"; }
    fs::path libexec() const {
        return (bin() / InstalledToolFolderFromProgram()).lexically_normal();
    }
    static void touch(const fs::path& file) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "x";
    }

    velkor::testing::ScratchDir scratch_{
        std::string("tool-folder-") +
        ::testing::UnitTest::GetInstance()->current_test_info()->name()};
    fs::path root_;
};

TEST_F(ToolFolderTree, Table) {
    struct Case {
        const char* why;
        bool mkBeside;
        bool mkInstalled;
        bool expectInstalled;
    };
    const Case cases[] = {
        {"build tree: the tools beside the program", true, false, false},
        {"installed tree: the private folder", false, true, true},
        {"both: the program's own folder wins", true, true, false},
        {"neither: the program's folder, named in the error", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        fs::remove_all(root_ / "usr");
        fs::create_directories(bin());
        touch(bin() / "velkor");
        if (c.mkBeside)
            touch(ToolPath(bin().string(), "mk"));
        if (c.mkInstalled)
            touch(ToolPath(libexec().string(), "mk"));
        const fs::path expected = c.expectInstalled ? libexec() : bin();
        EXPECT_EQ(fs::path(ToolFolder(bin().string())), expected);
    }
}

TEST_F(ToolFolderTree, AFolderNamedMkIsNotTheAssembler) {
    fs::create_directories(ToolPath(bin().string(), "mk"));
    touch(ToolPath(libexec().string(), "mk"));
    EXPECT_EQ(fs::path(ToolFolder(bin().string())), libexec());
}

} // namespace
} // namespace velkor
