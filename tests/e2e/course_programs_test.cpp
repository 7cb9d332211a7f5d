// The whole toolchain on real course programs: each source in programs/ is assembled by `mk`
// and linked by `on`, both started as the IDE starts them (`TOOL INSTALLDIR/ NAME` in the
// working directory), the program runs in DOSBox and what it prints must equal NAME.txt.
// A program of two sources, and a .COM program, are linked with the standalone form of `on`.
#include "dosbox_runner.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

using namespace velkor::e2e;
namespace fs = std::filesystem;

namespace {

const fs::path kPrograms = fs::path(VELKOR_E2E_DIR) / "programs";

struct Program {
    const char* name;                 // build name; expected output in NAME.txt
    std::vector<std::string> sources; // build names of the sources, main module first
    bool com = false;                 // link with -com and run NAME.COM
};

std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string upper(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

class CoursePrograms : public ::testing::TestWithParam<Program> {
protected:
    void SetUp() override {
        const char* bin = std::getenv("VELKOR_BIN_DIR");
        ASSERT_NE(bin, nullptr);
        bin_ = bin;
        dir_ = scratch_.path();
        ASSERT_FALSE(find_dosbox().empty()) << "DOSBox is needed (Debian package dosbox)";
    }

    // Runs a tool in the working directory; returns its exit status.
    int tool(const std::string& command) {
        const std::string cmd = "cd '" + dir_.string() + "' && " + command + " >/dev/null 2>&1";
        const int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string install_dir() const { return "'" + bin_ + "/'"; }

    std::string bin_;
    velkor::testing::ScratchDir scratch_{std::string("e2e-") + GetParam().name};
    fs::path dir_;
};

} // namespace

TEST_P(CoursePrograms, AssembleLinkRunAndPrint) {
    const Program& p = GetParam();
    for (const std::string& src : p.sources) {
        fs::copy_file(kPrograms / (src + ".asm"), dir_ / (src + ".asm"));
        EXPECT_EQ(tool("'" + bin_ + "/mk' " + install_dir() + " " + src), 0)
            << read_text(dir_ / (src + ".log"));
        ASSERT_TRUE(fs::exists(dir_ / (src + ".obj"))) << read_text(dir_ / (src + ".log"));
    }
    const std::string program = std::string(p.name) + (p.com ? ".com" : ".exe");
    if (p.com) {
        ASSERT_EQ(tool("'" + bin_ + "/on' " + p.sources[0] + ".obj -com"), 0);
    } else if (p.sources.size() == 1) {
        EXPECT_EQ(tool("'" + bin_ + "/on' " + install_dir() + " " + p.name), 0)
            << read_text(dir_ / (std::string(p.name) + ".lng"));
        EXPECT_EQ(read_text(dir_ / (std::string(p.name) + ".lng")),
                  std::string(p.name) + ".obj linked into " + p.name + ".exe\r\n");
    } else {
        std::string objects;
        for (const std::string& src : p.sources)
            objects += " " + src + ".obj";
        ASSERT_EQ(tool("'" + bin_ + "/on'" + objects + " -o " + p.name + ".exe"), 0);
    }
    ASSERT_TRUE(fs::exists(dir_ / program));
    const DosboxRun run = run_in_dosbox(dir_, upper(program));
    ASSERT_FALSE(run.timed_out) << run.log;
    ASSERT_TRUE(run.output_written) << run.log;
    EXPECT_EQ(run.output, read_text(kPrograms / (std::string(p.name) + ".txt")));
}

INSTANTIATE_TEST_SUITE_P(
    Programs, CoursePrograms,
    ::testing::Values(Program{"hello", {"hello"}},                // INT 21h function 09h
                      Program{"segments", {"segments"}},          // the wizard's stack/data/code
                      Program{"procs", {"procs"}},                // near and far procedures
                      Program{"groups", {"groups"}},              // DGROUP, group-relative offsets
                      Program{"duptable", {"duptable"}},          // DUP tables, nested DUP
                      Program{"strings", {"strings"}},            // string instructions
                      Program{"arith", {"arith"}},                // arithmetic printed in decimal
                      Program{"arith386", {"arith386"}},          // .386: 32-bit registers
                      Program{"twomain", {"twomain", "twoutil"}}, // PUBLIC and EXTRN
                      Program{"simpseg", {"simpseg"}},            // .MODEL, .STARTUP, .EXIT
                      Program{"later", {"later"}},                // .IF/.WHILE, RECORD, STRUCT, @@
                      Program{"tinyseg", {"tinyseg"}, true},      // .MODEL TINY as a .COM
                      Program{"comprog", {"comprog"}, true},      // ORG 100h, on -com
                      Program{"macros", {"macros"}}),             // MACRO, LOCAL, REPT, IRPC
    [](const auto& param_info) { return std::string(param_info.param.name); });
