// Objects written by another assembler (NASM's OMF output, kept as hex text with their sources
// and dumps in foreign/): the reader must see exactly the recorded dump, and the programs `on`
// links from them must run in DOSBox. This checks the linker against an OMF writer that is not
// our own.
#include "dosbox_runner.h"
#include "omf/dump.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

using namespace velkor;
using namespace velkor::e2e;
namespace fs = std::filesystem;

namespace {

const fs::path kForeign = fs::path(VELKOR_E2E_DIR) / "foreign";

std::vector<uint8_t> read_hex(const fs::path& p) {
    std::ifstream in(p);
    std::vector<uint8_t> out;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream words(line);
        std::string w;
        while (words >> w)
            out.push_back(static_cast<uint8_t>(std::stoul(w, nullptr, 16)));
    }
    return out;
}

std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ForeignObjects : public ::testing::Test {
protected:
    void SetUp() override {
        const char* bin = std::getenv("VELKOR_BIN_DIR");
        ASSERT_NE(bin, nullptr);
        bin_ = bin;
        dir_ = scratch_.path();
        for (const char* n : {"nasm_main", "nasm_util", "nasm_com"}) {
            const auto bytes = read_hex(kForeign / (std::string(n) + ".obj.hex"));
            std::ofstream(dir_ / (std::string(n) + ".obj"), std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<std::streamsize>(bytes.size()));
        }
    }

    int on(const std::string& args) {
        const std::string cmd =
            "cd '" + dir_.string() + "' && '" + (fs::path(bin_) / "on").string() + "' " + args;
        const int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string bin_;
    velkor::testing::ScratchDir scratch_{
        std::string("on-foreign-") +
        ::testing::UnitTest::GetInstance()->current_test_info()->name()};
    fs::path dir_;
};

} // namespace

TEST_F(ForeignObjects, ReaderSeesTheRecordedDump) {
    for (const char* n : {"nasm_main", "nasm_util", "nasm_com"}) {
        SCOPED_TRACE(n);
        const auto bytes = read_hex(kForeign / (std::string(n) + ".obj.hex"));
        EXPECT_EQ(omf::dump(std::span<const uint8_t>(bytes)),
                  read_text(kForeign / (std::string(n) + ".dump")));
    }
}

TEST_F(ForeignObjects, TwoModulesWithGroupsFarCallsAndSharedData) {
    ASSERT_EQ(on("nasm_main.obj nasm_util.obj -o NASMT.EXE"), 0);
    const DosboxRun run = run_in_dosbox(dir_, "NASMT.EXE");
    ASSERT_TRUE(run.output_written) << run.log;
    EXPECT_EQ(run.output, "NASM main says hi\n"
                          "util: count=3\n"
                          "util: count=2\n"
                          "util: count=1\n"
                          "X********\n");
}

TEST_F(ForeignObjects, ComProgram) {
    ASSERT_EQ(on("nasm_com.obj -com -o COMT.COM"), 0);
    const DosboxRun run = run_in_dosbox(dir_, "COMT.COM");
    ASSERT_TRUE(run.output_written) << run.log;
    EXPECT_EQ(run.output, "COM file works\n");
}
