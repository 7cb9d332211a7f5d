// End to end without the assembler: objects made by ModuleBuilder from hand-encoded machine code
// are linked by the real `on` program and run in DOSBox; what they print is compared. This proves
// the MZ header, relocations and far/near fixups against a real DOS loader.
#include "dosbox_runner.h"
#include "programs.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

using namespace velkor::e2e;
using namespace velkor::on::testing;
namespace fs = std::filesystem;

namespace {

class LinkedPrograms : public ::testing::Test {
protected:
    void SetUp() override {
        const char* bin = std::getenv("VELKOR_BIN_DIR");
        ASSERT_NE(bin, nullptr);
        bin_ = bin;
        dir_ = scratch_.path();
        ASSERT_FALSE(find_dosbox().empty()) << "DOSBox is needed (Debian package dosbox)";
    }

    void write(const std::string& name, const Bytes& bytes) {
        std::ofstream(dir_ / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    int on(const std::string& args) {
        const std::string cmd =
            "cd '" + dir_.string() + "' && '" + (fs::path(bin_) / "on").string() + "' " + args;
        const int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string bin_;
    velkor::testing::ScratchDir scratch_{
        std::string("on-e2e-") + ::testing::UnitTest::GetInstance()->current_test_info()->name()};
    fs::path dir_;
};

} // namespace

TEST_F(LinkedPrograms, HelloWorldThroughTheBuildCommand) {
    write("HELLO.obj", hello_object());
    ASSERT_EQ(on("'" + bin_ + "/' HELLO"), 0);
    const DosboxRun run = run_in_dosbox(dir_, "HELLO.EXE");
    ASSERT_TRUE(run.output_written) << run.log;
    EXPECT_EQ(run.output, "Hello, world!\n");
}

TEST_F(LinkedPrograms, TwoObjectsJoinedByPublicAndExtern) {
    write("main.obj", two_part_main());
    write("print.obj", two_part_print());
    ASSERT_EQ(on("main.obj print.obj -o TWO.EXE"), 0);
    const DosboxRun run = run_in_dosbox(dir_, "TWO.EXE");
    ASSERT_TRUE(run.output_written) << run.log;
    EXPECT_EQ(run.output, "Called far. Joined by PUBLIC and EXTRN.\n");
}

TEST_F(LinkedPrograms, HungProgramIsKilledAtTheTimeOut) {
    using namespace velkor::omf;
    ModuleBuilder m("hang.asm");
    const unsigned cs = m.segment("CODE", "CODE", Align::Para, Combine::Public, 2);
    m.segment("STACK", "STACK", Align::Para, Combine::Stack, 0x40);
    m.data(cs, 0, Bytes{0xEB, 0xFE}); // jmp $
    m.start(cs, 0);
    write("hang.obj", m.finish());
    ASSERT_EQ(on("hang.obj -o HANG.EXE"), 0);
    const auto t0 = std::chrono::steady_clock::now();
    const DosboxRun run = run_in_dosbox(dir_, "HANG.EXE", std::chrono::seconds(3));
    EXPECT_TRUE(run.timed_out);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
}
