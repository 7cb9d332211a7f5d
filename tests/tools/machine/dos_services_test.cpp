// DOS and BIOS services called the way the CPU's interrupt hook calls them: registers in,
// registers, memory and console text out.
#include "machine/machine.h"
#include "toolchain.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

using namespace velkor::machine;
using velkor::x86::Cpu8086;
using velkor::x86::Memory;
namespace fs = std::filesystem;

namespace {

class DosServicesTest : public ::testing::Test {
protected:
    DosServicesTest() {
        dos_.set_mirror(&out_);
        dos_.set_note_prefix("debug");
        machine_.use_input(in_);
        cpu_.regs.ds = 0x2000;
    }
    void set_input(const std::string& text) {
        in_.str(text);
        in_.clear();
        machine_.keyboard().ended = false;
    }
    bool call(uint8_t vector, uint16_t ax) {
        cpu_.regs.ax = ax;
        return dos_.handle(cpu_, vector);
    }
    void put_text(uint16_t off, const std::string& text) {
        for (size_t i = 0; i < text.size(); ++i)
            memory_.write8(0x2000, static_cast<uint16_t>(off + i), static_cast<uint8_t>(text[i]));
    }

    std::istringstream in_;
    std::ostringstream out_;
    Machine machine_;
    Memory& memory_ = machine_.memory();
    Cpu8086& cpu_ = machine_.cpu();
    DosServices& dos_ = machine_.dos();
};

} // namespace

TEST_F(DosServicesTest, PrintsDollarTerminatedStringsAndCharacters) {
    put_text(0x10, "Hello,\r\nworld$ignored");
    cpu_.regs.dx = 0x10;
    EXPECT_TRUE(call(0x21, 0x0900));
    cpu_.regs.dx = '!';
    EXPECT_TRUE(call(0x21, 0x0200));
    EXPECT_TRUE(call(0x10, 0x0E00 | '?'));
    EXPECT_EQ(out_.str(), "Hello,\nworld!?");
    EXPECT_TRUE(dos_.line_open());
}

TEST_F(DosServicesTest, BufferedInputReadsOneLineWithinTheBufferSize) {
    set_input("abcdefgh\nnext\n");
    memory_.write8(0x2000, 0x40, 5); // room for 4 characters and the CR
    cpu_.regs.dx = 0x40;
    EXPECT_TRUE(call(0x21, 0x0A00));
    EXPECT_EQ(memory_.read8(0x2000, 0x41), 4);
    std::string got;
    for (uint16_t i = 0; i < 4; ++i)
        got += static_cast<char>(memory_.read8(0x2000, static_cast<uint16_t>(0x42 + i)));
    EXPECT_EQ(got, "abcd");
    EXPECT_EQ(memory_.read8(0x2000, 0x46), 0x0D);
    EXPECT_EQ(out_.str(), "abcd") << "the line taken is echoed, as DOS shows it";
    // The rest of the line is gone; the next character read comes from the next line, and
    // Enter arrives as CR.
    EXPECT_TRUE(call(0x21, 0x0100));
    EXPECT_EQ(cpu_.regs.ax & 0xFF, 'n');
    for (int i = 0; i < 3; ++i)
        call(0x21, 0x0800);
    EXPECT_TRUE(call(0x21, 0x0800));
    EXPECT_EQ(cpu_.regs.ax & 0xFF, 0x0D);
    EXPECT_FALSE(dos_.input_ended);
    EXPECT_TRUE(call(0x16, 0x0000));
    EXPECT_TRUE(dos_.input_ended) << "no more input: a run must stop instead of waiting";

    // Input from a terminal is shown by the terminal: no second copy.
    dos_.set_echo_lines(false);
    set_input("quiet\n");
    EXPECT_TRUE(call(0x21, 0x0A00));
    EXPECT_EQ(memory_.read8(0x2000, 0x41), 4);
    EXPECT_EQ(out_.str(), "abcd");
}

TEST_F(DosServicesTest, ProgramEndsRecordTheExitCode) {
    EXPECT_TRUE(call(0x21, 0x4C07));
    EXPECT_EQ(dos_.exit_code, 7);
    dos_.exit_code.reset();
    EXPECT_TRUE(call(0x20, 0x4C07));
    EXPECT_EQ(dos_.exit_code, 0);
    dos_.exit_code.reset();
    EXPECT_TRUE(call(0x21, 0x0000));
    EXPECT_EQ(dos_.exit_code, 0);
}

TEST_F(DosServicesTest, VectorsSetByTheProgramGoToTheCpu) {
    cpu_.regs.ds = 0x1234;
    cpu_.regs.dx = 0x0056;
    EXPECT_TRUE(call(0x21, 0x2560));
    EXPECT_EQ(memory_.read16(0, 0x60 * 4), 0x0056);
    EXPECT_EQ(memory_.read16(0, 0x60 * 4 + 2), 0x1234);
    EXPECT_TRUE(call(0x21, 0x3560));
    EXPECT_EQ(cpu_.regs.es, 0x1234);
    EXPECT_EQ(cpu_.regs.bx, 0x0056);
    EXPECT_FALSE(call(0x60, 0)) << "the program's own handler runs on the CPU";
    EXPECT_TRUE(call(0x21, 0x3521));
    EXPECT_EQ(cpu_.regs.es, kVectorStubSegment);
}

TEST_F(DosServicesTest, UnsupportedFunctionIsNotedAndSkipped) {
    EXPECT_TRUE(call(0x21, 0x5700));
    EXPECT_TRUE(call(0x21, 0x5700));
    EXPECT_EQ(out_.str(), "[debug: INT 21h function 57h is not supported; ignored]\n")
        << "noted once, not at every call";
    EXPECT_FALSE(dos_.exit_code);
}

TEST_F(DosServicesTest, VersionDriveAndTimeAnswerInTheirRegisters) {
    EXPECT_TRUE(call(0x21, 0x3000));
    EXPECT_EQ(cpu_.regs.ax & 0xFF, 5);
    EXPECT_TRUE(call(0x21, 0x1900));
    EXPECT_EQ(cpu_.regs.ax & 0xFF, 2);
    EXPECT_TRUE(call(0x21, 0x2C00));
    EXPECT_LT(cpu_.regs.cx >> 8, 24);
    EXPECT_LT(cpu_.regs.cx & 0xFF, 60);
    EXPECT_TRUE(call(0x21, 0x2A00));
    EXPECT_GE(cpu_.regs.cx, 2024);
    EXPECT_TRUE(call(0x1A, 0x0000));
    EXPECT_LE((uint32_t{cpu_.regs.cx} << 16) | cpu_.regs.dx, 0x1800B0u); // ticks in a day
}

namespace {

// The handle file functions on a scratch working folder. Names go at DS:0010 (and the second
// name of a rename at ES:0030), data at DS:0100.
class DosFileServicesTest : public DosServicesTest {
protected:
    DosFileServicesTest() : folder_("dos-files") {
        dos_.set_working_folder(folder_.path());
        cpu_.regs.es = 0x2000;
    }
    // Calls INT 21h with AX, BX, CX and DX as given; AX afterwards, or the error code when CF is
    // set (as a negative number, so that one value tells both).
    int file_call(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx) {
        cpu_.regs.bx = bx;
        cpu_.regs.cx = cx;
        cpu_.regs.dx = dx;
        call(0x21, ax);
        return (cpu_.regs.flags & 0x0001) ? -static_cast<int>(cpu_.regs.ax) : cpu_.regs.ax;
    }
    int with_name(uint16_t ax, const std::string& name, uint16_t cx = 0) {
        put_text(0x10, name + '\0');
        return file_call(ax, 0, cx, 0x10);
    }
    std::string memory_text(uint16_t off, uint16_t length) {
        std::string text;
        for (uint16_t i = 0; i < length; ++i)
            text += static_cast<char>(memory_.read8(0x2000, static_cast<uint16_t>(off + i)));
        return text;
    }
    int write_text(uint16_t handle, const std::string& text) {
        put_text(0x100, text);
        return file_call(0x4000, handle, static_cast<uint16_t>(text.size()), 0x100);
    }

    velkor::debug::testing::ScratchDir folder_;
};

} // namespace

TEST_F(DosFileServicesTest, CreateWriteReadSeekTruncateRenameDelete) {
    const int created = with_name(0x3C00, "C:\\Data.txt");
    ASSERT_EQ(created, 5) << "the first free handle";
    EXPECT_EQ(write_text(5, "hello world"), 11);
    EXPECT_EQ(file_call(0x3E00, 5, 0, 0), 0x3E00) << "close leaves AX alone";
    // A new name is stored in upper case.
    EXPECT_EQ(velkor::debug::testing::read_file(folder_ / "DATA.TXT"), "hello world");

    // Any case and either separator find it again.
    const int opened = with_name(0x3D02, "c:/data.TXT");
    ASSERT_EQ(opened, 5);
    EXPECT_EQ(file_call(0x4200, 5, 0, 6), 6);
    EXPECT_EQ(cpu_.regs.dx, 0);
    EXPECT_EQ(file_call(0x3F00, 5, 100, 0x200), 5) << "a short count at the end of the file";
    EXPECT_EQ(memory_text(0x200, 5), "world");
    EXPECT_EQ(file_call(0x3F00, 5, 100, 0x200), 0);
    EXPECT_EQ(file_call(0x4202, 5, 0xFFFF, 0xFFFB), 6) << "CX:DX = -5 from the end";
    EXPECT_EQ(file_call(0x4000, 5, 0, 0x100), 0) << "writing nothing cuts the file here";
    EXPECT_EQ(file_call(0x4201, 5, 0, 0), 6);
    EXPECT_EQ(file_call(0x4202, 5, 0, 0), 6);
    EXPECT_EQ(file_call(0x4200, 5, 1, 2), 2) << "CX:DX = 10002h: the low word in AX";
    EXPECT_EQ(cpu_.regs.dx, 1) << "and the high word in DX";
    EXPECT_EQ(file_call(0x3E00, 5, 0, 0), 0x3E00);
    EXPECT_EQ(velkor::debug::testing::read_file(folder_ / "DATA.TXT"), "hello ");

    put_text(0x30, std::string("\\new.txt") + '\0');
    cpu_.regs.di = 0x30;
    EXPECT_EQ(with_name(0x5600, "data.txt"), 0x5600);
    EXPECT_FALSE(std::filesystem::exists(folder_ / "DATA.TXT"));
    EXPECT_EQ(velkor::debug::testing::read_file(folder_ / "NEW.TXT"), "hello ");
    EXPECT_EQ(with_name(0x4300, "NEW.TXT"), 0x4300);
    EXPECT_EQ(cpu_.regs.cx, 0x20) << "an ordinary file: archive";
    EXPECT_EQ(with_name(0x4100, "New.Txt"), 0x4100);
    EXPECT_FALSE(std::filesystem::exists(folder_ / "NEW.TXT"));
    EXPECT_EQ(with_name(0x4100, "NEW.TXT"), -2);
}

TEST_F(DosFileServicesTest, ErrorsComeBackWithCarryAndDosCodes) {
    std::filesystem::create_directory(folder_ / "Sub");
    std::ofstream(folder_ / "Sub" / "in.txt") << "x";
    // A file beside the working folder, reachable only through a link inside it.
    const std::filesystem::path outside = folder_.path().string() + "-outside.txt";
    std::ofstream(outside) << "secret";
    std::filesystem::create_symlink(outside, folder_ / "LINK.TXT");
    struct Case {
        uint16_t ax;
        const char* name;
        int expected;
    };
    const Case cases[] = {
        {0x3D00, "MISSING.TXT", -2},  {0x3D00, "NOWHERE\\A.TXT", -3},
        {0x3D00, "..\\A.TXT", -3},    {0x3C00, "SUB\\..\\..\\A.TXT", -3},
        {0x3D00, "D:A.TXT", -3},      {0x3D00, "LINK.TXT", -5},
        {0x3D00, "SUB", -5},          {0x3C00, "SUB", -5},
        {0x3D03, "SUB\\IN.TXT", -12}, {0x3D00, "/etc/passwd", -3},
        {0x3D00, "A*.TXT", -3},       {0x3D00, "", -3},
        {0x4100, "MISSING.TXT", -2},  {0x4300, "MISSING.TXT", -2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(with_name(c.ax, c.name), c.expected)
            << std::hex << "AX=" << c.ax << " " << c.name;
    EXPECT_EQ(velkor::debug::testing::read_file(outside), "secret");
    std::filesystem::remove(outside);

    EXPECT_EQ(file_call(0x3E00, 9, 0, 0), -6) << "never opened";
    EXPECT_EQ(file_call(0x3F00, 19, 1, 0x200), -6);
    EXPECT_EQ(file_call(0x4000, 20, 1, 0x100), -6) << "beyond the table";
    EXPECT_EQ(file_call(0x4203, 0, 0, 0), 0) << "the console has no position";

    // A file opened for reading cannot be written, and one marked read-only cannot be opened for
    // writing or deleted.
    ASSERT_EQ(with_name(0x3D00, "sub\\in.txt"), 5);
    EXPECT_EQ(write_text(5, "y"), -5);
    EXPECT_EQ(file_call(0x4203, 5, 0, 0), -1) << "no such origin";
    EXPECT_EQ(with_name(0x4301, "SUB\\IN.TXT", 0x01), 0x4301);
    EXPECT_EQ(with_name(0x4300, "SUB\\IN.TXT"), 0x4300);
    EXPECT_EQ(cpu_.regs.cx, 0x21);
    EXPECT_EQ(with_name(0x3D01, "SUB\\IN.TXT"), -5);
    EXPECT_EQ(with_name(0x4100, "SUB\\IN.TXT"), -5);
    EXPECT_EQ(with_name(0x4301, "SUB\\IN.TXT", 0x00), 0x4301);
    EXPECT_EQ(with_name(0x4100, "SUB\\IN.TXT"), 0x4100);
}

TEST_F(DosFileServicesTest, LinksLeadingOutAreRefusedEvenWhenTheirTargetIsMissing) {
    namespace fs = std::filesystem;
    // A folder beside the working folder, reachable only through links inside it.
    const fs::path outside = folder_.path().string() + "-outside";
    fs::create_directory(outside);
    fs::create_symlink("../" + outside.filename().string() + "/x", folder_ / "OUT.TXT");
    fs::create_symlink(outside / "y", folder_ / "ABS.TXT");
    fs::create_symlink("OUT.TXT", folder_ / "CHAIN.TXT");
    fs::create_symlink("LOOP.TXT", folder_ / "LOOP.TXT");
    struct Case {
        uint16_t ax;
        const char* name;
    };
    const Case cases[] = {{0x3C00, "OUT.TXT"},  {0x3C00, "abs.txt"}, {0x3C00, "CHAIN.TXT"},
                          {0x3C00, "LOOP.TXT"}, {0x3D02, "OUT.TXT"}, {0x4100, "OUT.TXT"},
                          {0x4300, "ABS.TXT"},  {0x4301, "ABS.TXT"}};
    for (const Case& c : cases)
        EXPECT_EQ(with_name(c.ax, c.name), -5) << std::hex << "AX=" << c.ax << " " << c.name;
    // Renaming onto a link leading out is refused too.
    std::ofstream(folder_ / "IN.TXT") << "in";
    put_text(0x30, std::string("OUT.TXT") + '\0');
    cpu_.regs.di = 0x30;
    EXPECT_EQ(with_name(0x5600, "IN.TXT"), -5);
    EXPECT_TRUE(fs::is_empty(outside)) << "nothing was made outside the working folder";
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(folder_ / "OUT.TXT")));

    // A missing target inside the folder is an ordinary new file.
    fs::create_symlink("NEW.TXT", folder_ / "ALIAS.TXT");
    ASSERT_EQ(with_name(0x3C00, "ALIAS.TXT"), 5);
    EXPECT_EQ(write_text(5, "kept"), 4);
    EXPECT_EQ(file_call(0x3E00, 5, 0, 0), 0x3E00);
    EXPECT_EQ(velkor::debug::testing::read_file(folder_ / "NEW.TXT"), "kept");
    fs::remove_all(outside);
}

TEST_F(DosFileServicesTest, ConAndNulOpenAsTheDevicesNotAsFiles) {
    set_input("line\n");
    ASSERT_EQ(with_name(0x3D02, "CON"), 5);
    EXPECT_EQ(write_text(5, "shown"), 5);
    EXPECT_EQ(out_.str(), "shown");
    EXPECT_EQ(file_call(0x3F00, 5, 80, 0x200), 6);
    EXPECT_EQ(memory_text(0x200, 6), "line\r\n");
    EXPECT_EQ(file_call(0x4202, 5, 0, 0), 0) << "a device has no position";

    ASSERT_EQ(with_name(0x3C00, "C:\\nul.txt"), 6);
    EXPECT_EQ(write_text(6, "gone"), 4) << "NUL takes every byte";
    EXPECT_EQ(file_call(0x3F00, 6, 80, 0x200), 0) << "and reads as the end of a file";
    ASSERT_EQ(with_name(0x3D00, "Con.Txt"), 7);
    for (uint16_t handle : {5, 6, 7})
        EXPECT_EQ(file_call(0x3E00, handle, 0, 0), 0x3E00);
    EXPECT_EQ(out_.str(), "shown");
    // Neither can a file be given a device's name, nor a device be deleted.
    std::ofstream(folder_ / "A.TXT") << "a";
    put_text(0x30, std::string("CON") + '\0');
    cpu_.regs.di = 0x30;
    EXPECT_EQ(with_name(0x5600, "A.TXT"), -5);
    EXPECT_EQ(with_name(0x4100, "NUL"), -5);
    std::filesystem::remove(folder_ / "A.TXT");
    EXPECT_TRUE(std::filesystem::is_empty(folder_.path())) << "no file was made for a device";
}

TEST_F(DosFileServicesTest, HandleTableFillsUpAndTheProgramsEndClosesIt) {
    std::ofstream(folder_ / "A.TXT") << "abc";
    for (int handle = 5; handle < 20; ++handle)
        ASSERT_EQ(with_name(0x3D00, "A.TXT"), handle);
    EXPECT_EQ(with_name(0x3D00, "A.TXT"), -4);
    EXPECT_EQ(with_name(0x3C00, "B.TXT"), -4);
    EXPECT_EQ(file_call(0x3E00, 7, 0, 0), 0x3E00);
    EXPECT_EQ(with_name(0x3D00, "A.TXT"), 7) << "a closed handle is taken again";
    call(0x21, 0x4C00);
    EXPECT_EQ(file_call(0x3F00, 5, 1, 0x200), -6) << "the end of the program closed it";
    EXPECT_EQ(with_name(0x3D00, "A.TXT"), 5);
}

TEST_F(DosFileServicesTest, HandleZeroReadsConsoleLinesAndOneWritesTheConsole) {
    set_input("typed\nnext\n");
    EXPECT_EQ(file_call(0x3F00, 0, 3, 0x200), 3);
    EXPECT_EQ(memory_text(0x200, 3), "typ");
    // A key check after a partial read reports the key the next key read returns.
    EXPECT_TRUE(call(0x16, 0x0100));
    EXPECT_EQ(cpu_.regs.ax & 0xFF, 'e');
    EXPECT_EQ(cpu_.regs.flags & 0x0040, 0) << "ZF clear: a key is waiting";
    EXPECT_TRUE(call(0x16, 0x0000));
    EXPECT_EQ(cpu_.regs.ax & 0xFF, 'e');
    EXPECT_EQ(file_call(0x3F00, 0, 80, 0x200), 3) << "the rest of the line, then CR LF";
    EXPECT_EQ(memory_text(0x200, 3), "d\r\n");
    EXPECT_EQ(file_call(0x3F00, 0, 80, 0x200), 6);
    EXPECT_EQ(memory_text(0x200, 6), "next\r\n");
    EXPECT_FALSE(dos_.input_ended);
    EXPECT_EQ(file_call(0x3F00, 0, 80, 0x200), 0);
    EXPECT_TRUE(dos_.input_ended);

    EXPECT_EQ(write_text(1, "to out\r\n"), 8);
    EXPECT_EQ(write_text(2, "to err"), 6);
    EXPECT_EQ(out_.str(), "to out\nto err");
    // The current directory of C: (DL=3) or the default drive is the root: an empty name.
    memory_.write8(0x2000, 0x300, 'x');
    cpu_.regs.si = 0x300;
    EXPECT_EQ(file_call(0x4700, 0, 0, 3), 0x0100);
    EXPECT_EQ(memory_.read8(0x2000, 0x300), 0);
    EXPECT_EQ(file_call(0x4700, 0, 0, 1), -15);
}

TEST_F(DosFileServicesTest, FoldersAreMadeEnteredAndRemovedInsideTheWorkingFolder) {
    const fs::path outside = folder_.path().string() + "-outside";
    fs::create_directory(outside);
    fs::create_directory_symlink(outside, folder_ / "AWAY");
    EXPECT_EQ(with_name(0x3900, "WORK"), 0x3900);
    EXPECT_TRUE(fs::is_directory(folder_ / "WORK"));
    EXPECT_EQ(with_name(0x3B00, "work"), 0x3B00);
    // Names are now taken from WORK: a file made here is inside it, and 47h names it.
    ASSERT_EQ(with_name(0x3C00, "IN.TXT"), 5);
    EXPECT_EQ(file_call(0x3E00, 5, 0, 0), 0x3E00);
    EXPECT_TRUE(fs::exists(folder_ / "WORK" / "IN.TXT"));
    cpu_.regs.si = 0x300;
    EXPECT_EQ(file_call(0x4700, 0, 0, 0), 0x0100);
    EXPECT_EQ(memory_text(0x300, 5), std::string("WORK") + '\0');
    EXPECT_EQ(with_name(0x3A00, "\\WORK"), -5) << "the current folder cannot go";
    EXPECT_EQ(with_name(0x3B00, ".."), 0x3B00);
    EXPECT_EQ(with_name(0x3A00, "WORK"), -5) << "not empty";
    struct Case {
        uint16_t ax;
        const char* name;
        int expected;
    };
    const Case refused[] = {
        {0x3B00, "..", -3},      {0x3B00, "AWAY", -5},         {0x3900, "AWAY\\NEW", -5},
        {0x3B00, "MISSING", -3}, {0x3B00, "WORK\\IN.TXT", -3}, {0x3900, "..\\UP", -3},
        {0x3900, "WORK", -5},    {0x3A00, "AWAY", -5},         {0x3A00, "\\", -5},
    };
    for (const Case& c : refused)
        EXPECT_EQ(with_name(c.ax, c.name), c.expected) << std::hex << c.ax << " " << c.name;
    EXPECT_TRUE(fs::is_empty(outside)) << "nothing was made outside the working folder";
    fs::remove(folder_ / "WORK" / "IN.TXT");
    EXPECT_EQ(with_name(0x3A00, "WORK"), 0x3A00);
    EXPECT_FALSE(fs::exists(folder_ / "WORK"));
    fs::remove_all(outside);
}

TEST_F(DosFileServicesTest, FindFirstAndNextListMatchingNamesIntoTheDta) {
    std::ofstream(folder_ / "b.txt") << "12345";
    std::ofstream(folder_ / "A.TXT") << "1";
    std::ofstream(folder_ / "c.asm") << "";
    std::ofstream(folder_ / "long-name.txt") << ""; // no DOS name: not listed
    fs::create_directory(folder_ / "SUB");
    std::ofstream(folder_ / "SUB" / "d.txt") << "";
    const fs::path outside = folder_.path().string() + "-secret.txt";
    std::ofstream(outside) << "secret";
    fs::create_symlink(outside, folder_ / "LEAK.TXT");
    // The DTA at DS:0400.
    cpu_.regs.dx = 0x400;
    call(0x21, 0x1A00);
    auto found_name = [&] { return std::string(memory_text(0x41E, 13).c_str()); };
    auto find_all = [&](const std::string& pattern, uint16_t attributes) {
        std::string names;
        for (int got = with_name(0x4E00, pattern, attributes); got == 0;
             got = file_call(0x4F00, 0, 0, 0))
            names += found_name() + " ";
        return names + std::to_string(cpu_.regs.ax);
    };
    EXPECT_EQ(find_all("*.TXT", 0), "A.TXT B.TXT 18");
    EXPECT_EQ(find_all("*.*", 0x10), "A.TXT B.TXT C.ASM SUB 18");
    EXPECT_EQ(find_all("?.T*", 0), "A.TXT B.TXT 18");
    EXPECT_EQ(find_all("SUB\\*.TXT", 0), "D.TXT 18");
    EXPECT_EQ(find_all("*.COM", 0), "18");
    EXPECT_EQ(find_all("NONE\\*.*", 0), "3");
    // The entry carries the attributes and the size where DOS puts them.
    ASSERT_EQ(with_name(0x4E00, "B.TXT"), 0);
    EXPECT_EQ(memory_.read8(0x2000, 0x415), 0x20);
    EXPECT_EQ(memory_.read16(0x2000, 0x41A), 5);
    EXPECT_EQ(memory_.read16(0x2000, 0x41C), 0);
    call(0x21, 0x2F00);
    EXPECT_EQ(cpu_.regs.es, 0x2000);
    EXPECT_EQ(cpu_.regs.bx, 0x400);
    fs::remove(outside);
}

TEST_F(DosServicesTest, MemoryBlocksAreTakenFromWhatTheProgramGivesBack) {
    // The program owns all memory from its PSP up: nothing to allocate until it shrinks.
    cpu_.regs.bx = 0x100;
    call(0x21, 0x4800);
    EXPECT_EQ(cpu_.regs.flags & 1, 1);
    EXPECT_EQ(cpu_.regs.ax, 8);
    EXPECT_EQ(cpu_.regs.bx, 0) << "the largest free block";
    cpu_.regs.es = kPspSegment;
    cpu_.regs.bx = 0x1000;
    call(0x21, 0x4A00);
    EXPECT_EQ(cpu_.regs.flags & 1, 0);
    cpu_.regs.bx = 0x200;
    call(0x21, 0x4800);
    EXPECT_EQ(cpu_.regs.flags & 1, 0);
    EXPECT_EQ(cpu_.regs.ax, kPspSegment + 0x1000);
    const uint16_t block = cpu_.regs.ax;
    // Growing the program's block into the new one fails with the room there is.
    cpu_.regs.es = kPspSegment;
    cpu_.regs.bx = 0x1100;
    call(0x21, 0x4A00);
    EXPECT_EQ(cpu_.regs.ax, 8);
    EXPECT_EQ(cpu_.regs.bx, 0x1000);
    cpu_.regs.bx = 0xFFFF;
    call(0x21, 0x4800);
    EXPECT_EQ(cpu_.regs.bx, kMemoryTopSegment - block - 0x200);
    cpu_.regs.es = block;
    call(0x21, 0x4900);
    EXPECT_EQ(cpu_.regs.flags & 1, 0);
    call(0x21, 0x4900);
    EXPECT_EQ(cpu_.regs.ax, 9) << "freed twice";
}

TEST_F(DosServicesTest, ResidentEndsKeepTheirExitCode) {
    EXPECT_TRUE(call(0x21, 0x3104));
    EXPECT_EQ(dos_.exit_code, 4);
    EXPECT_TRUE(dos_.resident);
    dos_.reset(kPspSegment);
    EXPECT_TRUE(call(0x27, 0));
    EXPECT_EQ(dos_.exit_code, 0);
    EXPECT_TRUE(dos_.resident);
}

TEST_F(DosServicesTest, KeyboardBufferHoldsFifteenKeysAndSurvivesScribbledPointers) {
    Keyboard& keyboard = machine_.keyboard();
    for (uint8_t i = 0; i < 15; ++i)
        EXPECT_TRUE(keyboard.press({static_cast<uint8_t>('a' + i), i}));
    EXPECT_FALSE(keyboard.press({'z', 0})) << "one slot always stays free";
    EXPECT_TRUE(call(0x16, 0x0100));
    EXPECT_EQ(cpu_.regs.ax, 0x0061);
    EXPECT_TRUE(call(0x16, 0x0000));
    EXPECT_EQ(cpu_.regs.ax, 0x0061) << "01h left the key; 00h takes it";
    keyboard.set_shift_flags(0x05);
    EXPECT_TRUE(call(0x16, 0x0200));
    EXPECT_EQ(cpu_.regs.ax & 0xFF, 0x05);
    // A program wrote over the head pointer: no key is read from outside the buffer, and the
    // next key pressed starts a fresh one.
    memory_.write16(0x40, 0x1A, 0x1234);
    EXPECT_FALSE(keyboard.peek());
    EXPECT_TRUE(keyboard.press({'q', 0x10}));
    EXPECT_EQ(keyboard.take(), (Key{'q', 0x10}));
}
