// INCLUDE: the search order (beside the including file, current folder, include folders),
// messages that name the included file and its line, a missing file, and a file that includes
// itself. Each test builds its files in a fresh temporary folder.
#include "assemble_helpers.h"
#include "scratch_dir.h"

#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velkor::mk::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

class Include : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = scratch_.path();
        fs::create_directories(root_ / "src");
        fs::create_directories(root_ / "work");
        fs::create_directories(root_ / "inc");
        saved_cwd_ = fs::current_path();
        fs::current_path(root_ / "work");
    }
    void TearDown() override { fs::current_path(saved_cwd_); }
    void write(const fs::path& relative, const std::string& text) {
        fs::create_directories((root_ / relative).parent_path());
        std::ofstream(root_ / relative, std::ios::binary) << text;
    }
    AssemblyResult assemble_main(const std::string& text) {
        write("src/main.asm", text);
        TextSource source((root_ / "src/main.asm").string(), text);
        AssembleOptions options;
        options.module_name = "main.asm";
        options.want_listing = true;
        options.include_dirs.push_back((root_ / "inc").string());
        return assemble(source, options);
    }
    // "NAME(line): text" with the file name cut to its last part.
    static std::vector<std::string> messages(const AssemblyResult& r) {
        std::vector<std::string> lines;
        for (const auto& d : r.diagnostics)
            lines.push_back(
                (d.file.empty() ? std::string("main.asm") : fs::path(d.file).filename().string()) +
                "(" + std::to_string(d.line) + "): " + format_message(d.msg, d.argument));
        return lines;
    }
    static std::string emitted(const AssemblyResult& r) {
        std::vector<uint8_t> all;
        for (const auto& l : r.listing)
            all.insert(all.end(), l.bytes.begin(), l.bytes.end());
        return hex_bytes(all);
    }
    velkor::testing::ScratchDir scratch_{
        std::string("mk-include-") +
        ::testing::UnitTest::GetInstance()->current_test_info()->name()};
    fs::path root_;
    fs::path saved_cwd_;
};

const std::string kProgram = "CODE SEGMENT\nINCLUDE DEFS.INC\ndb 0FFh\nCODE ENDS\nEND\n";

TEST_F(Include, SearchesBesideTheSourceThenCurrentFolderThenIncludeFolder) {
    write("inc/DEFS.INC", "db 3\n");
    EXPECT_EQ(emitted(assemble_main(kProgram)), "03 FF");
    write("work/DEFS.INC", "db 2\n");
    EXPECT_EQ(emitted(assemble_main(kProgram)), "02 FF");
    write("src/DEFS.INC", "db 1\n");
    AssemblyResult r = assemble_main(kProgram);
    EXPECT_THAT(messages(r), ::testing::IsEmpty());
    EXPECT_EQ(emitted(r), "01 FF");
}

// DOS names: backslashes separate folders and letter case does not matter, for the folders too.
TEST_F(Include, DosNamesFindTheFileInAnyCaseBehindBackslashes) {
    write("src/lib/io.inc", "db 1\n");
    write("inc/Macros.Inc", "db 2\n");
    AssemblyResult r = assemble_main(
        "CODE SEGMENT\nINCLUDE LIB\\IO.INC\nINCLUDE macros.inc\ndb 3\nCODE ENDS\nEND\n");
    EXPECT_THAT(messages(r), ::testing::IsEmpty());
    EXPECT_EQ(emitted(r), "01 02 03");
    r = assemble_main("CODE SEGMENT\nINCLUDE LIB\\NONE.INC\nCODE ENDS\nEND\n");
    EXPECT_THAT(messages(r),
                ElementsAre("main.asm(2): error A2111: Cannot open include file (LIB\\NONE.INC)"));
}

TEST_F(Include, NestedIncludeIsFoundBesideTheFileThatIncludesIt) {
    write("src/sub/A.INC", "db 1\nINCLUDE B.INC\n");
    write("src/sub/B.INC", "db 2\n");
    AssemblyResult r = assemble_main("CODE SEGMENT\nINCLUDE sub/A.INC\ndb 3\nCODE ENDS\nEND\n");
    EXPECT_THAT(messages(r), ::testing::IsEmpty());
    EXPECT_EQ(emitted(r), "01 02 03");
}

TEST_F(Include, MessagesNameTheIncludedFileAndItsLine) {
    write("src/DEFS.INC", "X EQU 1\n; two\nmov ax, nowhere\nIF 1\n");
    AssemblyResult r = assemble_main("CODE SEGMENT\n"
                                     "INCLUDE DEFS.INC ; defs\n" // 2
                                     "ENDIF\n"                   // 3, closes the IF of DEFS.INC
                                     "mov ax, also_nowhere\n"    // 4
                                     "INCLUDE NOPE.INC\n"        // 5
                                     "CODE ENDS\nEND\n");
    EXPECT_THAT(messages(r),
                ElementsAre("DEFS.INC(3): error A2009: Symbol not defined (NOWHERE)",
                            "main.asm(4): error A2009: Symbol not defined (ALSO_NOWHERE)",
                            "main.asm(5): error A2111: Cannot open include file (NOPE.INC)"));
}

TEST_F(Include, FileIncludingItselfStopsWithOneError) {
    write("src/SELF.INC", "db 1\nINCLUDE SELF.INC\n");
    AssemblyResult r = assemble_main("CODE SEGMENT\nINCLUDE SELF.INC\nCODE ENDS\nEND\n");
    EXPECT_THAT(messages(r),
                ElementsAre("SELF.INC(2): error A2112: INCLUDE files nested too deep (SELF.INC)"));
}

TEST_F(Include, FolderHugeFileAndEndlessDeviceAreRefusedUnread) {
    fs::create_directories(root_ / "src/DIR.INC");
    write("src/HUGE.INC", "");
    fs::resize_file(root_ / "src/HUGE.INC", kMaxSourceBytes + 1); // sparse: nothing to read
    const bool has_dev_zero = fs::exists("/dev/zero");
    AssemblyResult r =
        assemble_main(std::string("CODE SEGMENT\n"
                                  "INCLUDE DIR.INC\n"
                                  "INCLUDE HUGE.INC\n"
                                  "db 7\n") +
                      (has_dev_zero ? "INCLUDE /dev/zero\n" : "\n") + "CODE ENDS\nEND\n");
    std::vector<std::string> expected = {
        "main.asm(2): error A2111: Cannot open include file (DIR.INC)",
        "main.asm(3): error A2124: INCLUDE file too large (HUGE.INC)"};
    if (has_dev_zero)
        expected.push_back("main.asm(5): error A2124: INCLUDE file too large (/dev/zero)");
    EXPECT_EQ(messages(r), expected);
    EXPECT_EQ(emitted(r), "07");
}

TEST_F(Include, OpenIfInIncludedFileNamesThatFile) {
    write("src/DEFS.INC", "db 1\nIF 1\n");
    AssemblyResult r = assemble_main(kProgram);
    EXPECT_THAT(messages(r), ElementsAre("DEFS.INC(2): error A2110: IF block not closed by ENDIF"));
}

} // namespace
} // namespace velkor::mk::test
