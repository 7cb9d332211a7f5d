// The mk executable's command line as the IDE and a user run it: the build form writes
// NAME.obj and NAME.log in the working directory (all messages in the log, which ends with
// the counts), the standalone form prints messages; exit status 0 only with an object written,
// and a failed run leaves no object behind, not even a stale one.
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

namespace fs = std::filesystem;

class MkCommand : public ::testing::Test {
protected:
    void SetUp() override {
        const char* bin = std::getenv("VELKOR_BIN_DIR");
        ASSERT_NE(bin, nullptr);
        bin_ = bin;
        dir_ = scratch_.path();
    }

    void write(const std::string& name, const std::string& text) {
        std::ofstream(dir_ / name, std::ios::binary) << text;
    }
    std::string read(const std::string& name) {
        std::ifstream in(dir_ / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    bool exists(const std::string& name) { return fs::exists(dir_ / name); }
    // Runs mk with args in the test folder; stdout lands in out.txt.
    int run(const std::string& args) {
        const std::string command =
            "cd '" + dir_.string() + "' && '" + bin_ + "/mk' " + args + " > out.txt 2>&1";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string bin_;
    velkor::testing::ScratchDir scratch_{
        std::string("mk-driver-") +
        ::testing::UnitTest::GetInstance()->current_test_info()->name()};
    fs::path dir_;
};

const char* kGood =
    "CODE SEGMENT\r\nASSUME CS:CODE\r\nS: mov ah, 4Ch\r\n int 21h\r\nCODE ENDS\r\nEND S\r\n";
const char* kBannerStart = "Velkor mk";
const char* kBad =
    "CODE SEGMENT\nASSUME CS:CODE\nS: mov ax, nothing_here\n mov al, 999\nCODE ENDS\nEND S\n";

TEST_F(MkCommand, BuildFormWritesObjectAndLog) {
    write("hello.asm", kGood);
    EXPECT_EQ(run("'" + bin_ + "/' hello"), 0);
    EXPECT_TRUE(exists("hello.obj"));
    const std::string log = read("hello.log");
    EXPECT_NE(log.rfind("Microsoft (R)", 0), 0u);
    EXPECT_NE(log.rfind("Copyright (C)", 0), 0u);
    EXPECT_FALSE(log.empty());
    EXPECT_NE(log.find("0 Warning Errors\n  0 Severe  Errors\n"), std::string::npos) << log;
    EXPECT_EQ(read("out.txt"), ""); // the build form speaks only through the log
}

TEST_F(MkCommand, BuildFormWithErrorsRemovesStaleObject) {
    write("bad.asm", kBad);
    write("bad.obj", "stale");
    EXPECT_EQ(run("'" + bin_ + "/' bad"), 1);
    EXPECT_FALSE(exists("bad.obj"));
    const std::string log = read("bad.log");
    EXPECT_NE(log.find("bad.asm(3): error A2009: Symbol not defined (NOTHING_HERE)\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("bad.asm(4): error A2050: Value out of range\n"), std::string::npos) << log;
    // The log ends with the counts, and its last line is complete.
    EXPECT_NE(log.find("0 Warning Errors\n  2 Severe  Errors\n"), std::string::npos) << log;
    EXPECT_EQ(log.back(), '\n');
}

TEST_F(MkCommand, StandaloneFormPrintsMessagesAndHonoursOutputNames) {
    write("bad.asm", kBad);
    EXPECT_EQ(run("bad.asm"), 1);
    EXPECT_NE(read("out.txt").find("bad.asm(3): error A2009"), std::string::npos);
    EXPECT_FALSE(exists("bad.obj"));

    write("good.asm", kGood);
    EXPECT_EQ(run("good.asm -o other.obj -l good.lst"), 0);
    EXPECT_TRUE(exists("other.obj"));
    EXPECT_FALSE(exists("good.obj"));
    EXPECT_NE(read("good.lst").find(" 0000  B4 4C                    S: mov ah, 4Ch\n"),
              std::string::npos)
        << read("good.lst");
}

TEST_F(MkCommand, BuildFormWritesListingOnRequestAlsoAfterErrors) {
    write("hello.asm", kGood);
    EXPECT_EQ(run("'" + bin_ + "/' hello -l"), 0);
    EXPECT_TRUE(exists("hello.obj"));
    const std::string listing = read("hello.lst");
    EXPECT_EQ(listing.rfind(kBannerStart, 0), 0u) << listing;
    EXPECT_NE(listing.find(" 0002  CD 21                     int 21h\n"), std::string::npos)
        << listing;
    EXPECT_FALSE(exists("hello.lst.tmp"));

    write("bad.asm", kBad);
    EXPECT_EQ(run("'" + bin_ + "/' bad -l"), 1);
    EXPECT_FALSE(exists("bad.obj"));
    EXPECT_NE(read("bad.lst").find("S: mov ax, nothing_here\n"
                                   "bad.asm(3): error A2009: Symbol not defined (NOTHING_HERE)\n"),
              std::string::npos)
        << read("bad.lst");
    EXPECT_NE(read("bad.lst").find("  0 Warning Errors\n  2 Severe  Errors\n"), std::string::npos);

    // Without -l no listing appears; anything else in third place is a usage error.
    write("plain.asm", kGood);
    EXPECT_EQ(run("'" + bin_ + "/' plain"), 0);
    EXPECT_FALSE(exists("plain.lst"));
    EXPECT_EQ(run("'" + bin_ + "/' plain -x"), 2);
}

// -g adds the debug records (line numbers and named places, which the linker reads) after the
// data; the object stays the same up to them. With -l, in either order; each switch only once.
TEST_F(MkCommand, BuildFormTakesTheDebugSwitchBesideTheListingOne) {
    write("hello.asm", kGood);
    ASSERT_EQ(run("'" + bin_ + "/' hello"), 0);
    const std::string plain = read("hello.obj");
    for (const char* switches : {" -g", " -g -l", " -l -g"}) {
        std::filesystem::remove(dir_ / "hello.lst");
        ASSERT_EQ(run("'" + bin_ + "/' hello" + std::string(switches)), 0) << switches;
        const std::string debug = read("hello.obj");
        EXPECT_EQ(exists("hello.lst"), std::string(switches) != " -g") << switches;
        // Everything before MODEND (its 10 bytes with the start address) is kept; then a
        // THEADR names the source of the line numbers.
        const std::size_t modend = plain.size() - 10;
        EXPECT_EQ(debug.substr(0, modend), plain.substr(0, modend)) << switches;
        EXPECT_EQ(debug.find(std::string("\x80\x0B\x00\x09hello.asm", 13), modend), modend)
            << switches;
    }
    EXPECT_EQ(run("'" + bin_ + "/' hello -g -g"), 2);
    EXPECT_EQ(run("'" + bin_ + "/' hello -l -l"), 2);
}

TEST_F(MkCommand, UnwritableListingFailsButKeepsTheObject) {
    write("good.asm", kGood);
    EXPECT_EQ(run("good.asm -l no_such_folder/good.lst"), 1);
    EXPECT_TRUE(exists("good.obj"));
    EXPECT_NE(read("out.txt").find("mk: cannot write listing file no_such_folder/good.lst\n"),
              std::string::npos)
        << read("out.txt");
    EXPECT_NE(read("out.txt").find("  0 Warning Errors\n  1 Severe  Errors\n"), std::string::npos);
}

TEST_F(MkCommand, MissingSourceAndBadUsage) {
    write("gone.obj", "stale");
    EXPECT_EQ(run("'" + bin_ + "/' gone"), 1);
    EXPECT_FALSE(exists("gone.obj"));
    EXPECT_NE(read("gone.log").find("cannot open"), std::string::npos);
    EXPECT_EQ(run("-x"), 2);
    EXPECT_EQ(run(""), 2);
}

TEST_F(MkCommand, SourceIsFoundInAnyLetterCaseAsOnDos) {
    write("HELLO.ASM", kGood);
    EXPECT_EQ(run("'" + bin_ + "/' hello"), 0) << read("hello.log");
    EXPECT_TRUE(exists("hello.obj"));
    EXPECT_NE(read("hello.log").find("0 Warning Errors\n  0 Severe  Errors\n"), std::string::npos);

    write("Mixed.Asm", kBad);
    EXPECT_EQ(run("'" + bin_ + "/' MIXED"), 1);
    EXPECT_NE(read("MIXED.log").find("Mixed.Asm(3): error A2009"), std::string::npos)
        << read("MIXED.log");
}

// Whatever stops mk, the message file (or, when even that cannot be written, standard output)
// says why, and the exit status is not 0.
TEST_F(MkCommand, EveryFailureLeavesALineSayingWhy) {
    fs::create_directories(dir_ / "folder.asm");
    EXPECT_EQ(run("folder.asm"), 1);
    EXPECT_NE(read("out.txt").find("mk: cannot read folder.asm (a folder, not a file)\n"),
              std::string::npos)
        << read("out.txt");
    EXPECT_EQ(run("'" + bin_ + "/' folder"), 1);
    EXPECT_NE(read("folder.log")
                  .find("mk: cannot read folder.asm (a folder, not a file)\n\n"
                        "  0 Warning Errors\n  1 Severe  Errors\n"),
              std::string::npos)
        << read("folder.log");

    write("huge.asm", "");
    fs::resize_file(dir_ / "huge.asm", std::uintmax_t{1} << 30); // sparse: never read
    EXPECT_EQ(run("'" + bin_ + "/' huge"), 1);
    EXPECT_NE(read("huge.log").find("mk: cannot read huge.asm (larger than 16 MB"),
              std::string::npos)
        << read("huge.log");

    write("good.asm", kGood);
    fs::create_directories(dir_ / "good.log"); // the message file cannot be put in place
    EXPECT_EQ(run("'" + bin_ + "/' good"), 1);
    EXPECT_EQ(read("out.txt"), "mk: cannot write good.log\n");
}

} // namespace
