// The `on` program itself, run as the IDE and as a user would: the build form writes NAME.exe
// and every message to NAME.lng with nothing on the terminal; the standalone form takes several
// objects and options and reports on standard error; exit status 0 only when output was written.
#include "omf/builder.h"
#include "on/exe.h"
#include "programs.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace velkor::on;
using namespace velkor::on::testing;
namespace fs = std::filesystem;

namespace {

class OnCommand : public ::testing::Test {
protected:
    void SetUp() override {
        const char* bin = std::getenv("VELKOR_BIN_DIR");
        ASSERT_NE(bin, nullptr) << "VELKOR_BIN_DIR is not set";
        on_ = fs::path(bin) / "on";
        dir_ = scratch_.path();
    }

    void write(const std::string& name, const Bytes& bytes) {
        std::ofstream(dir_ / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    std::string read(const std::string& name) {
        std::ifstream in(dir_ / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    bool exists(const std::string& name) { return fs::exists(dir_ / name); }

    // Runs on with the arguments in the temporary directory; keeps stdout and stderr.
    int run(const std::string& args) {
        const std::string cmd = "cd '" + dir_.string() + "' && '" + on_.string() + "' " + args +
                                " >stdout.txt 2>stderr.txt";
        const int status = std::system(cmd.c_str());
        out_ = read("stdout.txt");
        err_ = read("stderr.txt");
        fs::remove(dir_ / "stdout.txt");
        fs::remove(dir_ / "stderr.txt");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    velkor::testing::ScratchDir scratch_{
        std::string("on-driver-") +
        ::testing::UnitTest::GetInstance()->current_test_info()->name()};
    fs::path on_, dir_;
    std::string out_, err_;
};

Bytes no_stack_object() {
    using namespace velkor::omf;
    ModuleBuilder m("nostack.asm");
    const unsigned cs = m.segment("CODE", "CODE", Align::Para, Combine::Public, 2);
    m.data(cs, 0, Bytes{0xCD, 0x20});
    m.start(cs, 0);
    return m.finish();
}

} // namespace

TEST_F(OnCommand, BuildFormLinksNameObjIntoNameExe) {
    write("hello.obj", hello_object());
    EXPECT_EQ(run("/opt/velkor/ hello"), 0);
    EXPECT_EQ(out_, "");
    EXPECT_EQ(err_, "");
    const std::string exe = read("hello.exe");
    const auto h =
        read_mz_header(std::span(reinterpret_cast<const uint8_t*>(exe.data()), exe.size()));
    ASSERT_TRUE(h);
    EXPECT_EQ(h->relocation_count, 1);
    EXPECT_EQ(read("hello.lng"), "hello.obj linked into hello.exe\r\n");
}

TEST_F(OnCommand, BuildFormAcceptsABackslashAfterTheInstallDir) {
    write("hello.obj", hello_object());
    EXPECT_EQ(run("'C:\\VELKOR\\' hello"), 0);
    EXPECT_TRUE(exists("hello.exe"));
}

TEST_F(OnCommand, BuildFormWarningsGoToTheMessageFile) {
    write("prog.obj", no_stack_object());
    EXPECT_EQ(run("/opt/velkor/ prog"), 0);
    EXPECT_EQ(err_, "");
    EXPECT_EQ(read("prog.lng"), "on: warning: no stack segment\r\n"
                                "prog.obj linked into prog.exe\r\n");
}

TEST_F(OnCommand, BuildFormMissingObjectIsReportedInTheMessageFile) {
    write("prog.exe", Bytes{'M', 'Z'}); // an old executable must not survive a failed link
    EXPECT_EQ(run("/opt/velkor/ prog"), 1);
    EXPECT_EQ(out_, "");
    EXPECT_EQ(err_, "");
    EXPECT_EQ(read("prog.lng"), "on: error: cannot open prog.obj: No such file or directory\r\n");
    EXPECT_FALSE(exists("prog.exe"));
}

TEST_F(OnCommand, AFolderNamedAsTheObjectIsReportedNotThrown) {
    fs::create_directory(dir_ / "prog.obj");
    EXPECT_EQ(run("/opt/velkor/ prog"), 1);
    EXPECT_EQ(err_, "");
    EXPECT_EQ(read("prog.lng"), "on: error: cannot read prog.obj: it is a folder\r\n");
    EXPECT_EQ(run("prog.obj"), 1);
    EXPECT_EQ(err_, "on: error: cannot read prog.obj: it is a folder\n");
    EXPECT_FALSE(exists("prog.exe"));
    // An endless device is refused after a bounded read, not read until memory runs out.
    if (fs::exists("/dev/zero")) {
        EXPECT_EQ(run("/dev/zero -o zero.exe"), 1);
        EXPECT_EQ(err_,
                  "on: error: cannot read /dev/zero: larger than any object of a DOS program\n");
    }
}

// A full disk: the temporary file each output goes through is made a link to /dev/full, so
// every write to it fails with ENOSPC. The old file must stay whole, and the failure be told.
TEST_F(OnCommand, AFullDiskKeepsTheOldFilesAndSaysSo) {
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    write("hello.obj", hello_object());
    write("hello.lng", Bytes{'o', 'l', 'd'});
    fs::create_symlink("/dev/full", dir_ / "hello.lng.tmp");
    EXPECT_EQ(run("/opt/velkor/ hello"), 1);
    EXPECT_EQ(err_.rfind("on: cannot write hello.lng: No space left on device\n", 0), 0u) << err_;
    ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(dir_ / "hello.lng")));
    EXPECT_EQ(read("hello.lng"), "old");

    write("old.exe", Bytes{'M', 'Z', 'o', 'l', 'd'});
    fs::create_symlink("/dev/full", dir_ / "old.exe.tmp");
    EXPECT_EQ(run("hello.obj -o old.exe"), 1);
    EXPECT_EQ(err_, "on: error: cannot write old.exe: No space left on device\n");
    EXPECT_FALSE(exists("old.exe")) << "a failed link leaves no executable to be run by mistake";
}

TEST_F(OnCommand, BuildFormInvalidObjectNamesFileRecordAndOffset) {
    Bytes obj = hello_object();
    obj[20] = static_cast<uint8_t>(obj[20] + 1);
    write("bad.obj", obj);
    EXPECT_EQ(run("/opt/velkor/ bad"), 1);
    EXPECT_EQ(read("bad.lng"), "on: error: bad.obj: invalid object: LNAMES record at offset 0xE: "
                               "checksum mismatch (bytes sum to 0x1 instead of 0)\r\n");
}

TEST_F(OnCommand, StandaloneLinksSeveralObjectsWithMap) {
    write("main.obj", two_part_main());
    write("print.obj", two_part_print());
    EXPECT_EQ(run("main.obj print.obj -o prog.exe -map prog.map"), 0);
    EXPECT_EQ(err_, "");
    EXPECT_TRUE(exists("prog.exe"));
    EXPECT_NE(read("prog.map").find("Program entry point at 0023:0000"), std::string::npos);
    EXPECT_FALSE(exists("main.lng"));
}

TEST_F(OnCommand, StandaloneDefaultsOutputToTheFirstObjectsName) {
    write("main.obj", two_part_main());
    write("print.obj", two_part_print());
    EXPECT_EQ(run("main.obj print.obj -map"), 0);
    EXPECT_TRUE(exists("main.exe"));
    EXPECT_TRUE(exists("main.map"));
}

TEST_F(OnCommand, MapTakesAnyFileNameButNotAnObject) {
    write("main.obj", two_part_main());
    write("print.obj", two_part_print());
    EXPECT_EQ(run("main.obj print.obj -map layout.txt"), 0);
    EXPECT_TRUE(exists("layout.txt"));
    EXPECT_EQ(run("-map main.obj print.obj -o two.exe"), 0);
    EXPECT_TRUE(exists("two.map"));
    EXPECT_FALSE(exists("main.obj.map"));
}

TEST_F(OnCommand, StandaloneErrorsGoToStandardError) {
    write("main.obj", two_part_main());
    EXPECT_EQ(run("main.obj -o prog.exe"), 1);
    EXPECT_EQ(err_, "on: error: unresolved externals:\n"
                    "    PRINT in main.obj\n"
                    "    MSG2 in main.obj\n");
    EXPECT_FALSE(exists("prog.exe"));
}

TEST_F(OnCommand, MissingObjectAmongSeveralIsNamed) {
    write("main.obj", two_part_main());
    EXPECT_EQ(run("main.obj nothere.obj"), 1);
    EXPECT_EQ(err_, "on: error: cannot open nothere.obj: No such file or directory\n");
}

TEST_F(OnCommand, OutputNamingAnInputIsRefusedAndTheInputKept) {
    write("main.obj", two_part_main());
    EXPECT_EQ(run("main.obj -o main.obj"), 1);
    EXPECT_EQ(err_, "on: error: the output file would overwrite the object main.obj\n");
    EXPECT_TRUE(exists("main.obj"));
}

TEST_F(OnCommand, ComRefusedSaysWhy) {
    write("hello.obj", hello_object());
    EXPECT_EQ(run("hello.obj -com"), 1);
    EXPECT_NE(err_.find("cannot make a .COM file: the program has 1 segment fixup(s)"),
              std::string::npos)
        << err_;
    EXPECT_FALSE(exists("hello.com"));
}

TEST_F(OnCommand, ComWrittenForAnOrg100Program) {
    using namespace velkor::omf;
    ModuleBuilder m("c.asm");
    const unsigned cs = m.segment("CODE", "CODE", Align::Para, Combine::Public, 0x102);
    m.data(cs, 0x100, Bytes{0xCD, 0x20});
    m.start(cs, 0x100);
    write("c.obj", m.finish());
    EXPECT_EQ(run("c.obj -com"), 0);
    EXPECT_EQ(err_, "");
    EXPECT_EQ(read("c.com"), std::string("\xCD\x20"));
}

TEST_F(OnCommand, UnknownOptionIsAUsageError) {
    EXPECT_EQ(run("-x a.obj"), 2);
    EXPECT_NE(err_.find("unknown option -x"), std::string::npos);
    EXPECT_NE(err_.find("usage: on INSTALLDIR/ NAME"), std::string::npos);
}

TEST_F(OnCommand, DumpPrintsRecords) {
    write("hello.obj", hello_object());
    EXPECT_EQ(run("-dump hello.obj"), 0);
    EXPECT_NE(out_.find("0000 THEADR \"hello.asm\""), std::string::npos) << out_;
}

TEST_F(OnCommand, DumpOfAnExecutableShowsItsHeader) {
    write("hello.obj", hello_object("Hi$"));
    ASSERT_EQ(run("hello.obj"), 0);
    const std::string exe = read("hello.exe");
    char checksum[8];
    std::snprintf(checksum, sizeof checksum, "%04X",
                  static_cast<uint8_t>(exe[0x12]) | static_cast<uint8_t>(exe[0x13]) << 8);
    EXPECT_EQ(run("-dump hello.exe"), 0);
    EXPECT_EQ(out_, "hello.exe:\n"
                    "MZ header\n"
                    "  file size         321 (1 pages, 321 in the last)\n"
                    "  header            2 paragraphs\n"
                    "  load image        289 bytes\n"
                    "  min alloc         0000 paragraphs\n"
                    "  max alloc         FFFF paragraphs\n"
                    "  SS:SP             0000:0100\n"
                    "  CS:IP             0011:0000\n"
                    "  checksum          " +
                        std::string(checksum) +
                        "\n"
                        "  relocations       1 at 001C\n"
                        "    0011:0001\n");
}
