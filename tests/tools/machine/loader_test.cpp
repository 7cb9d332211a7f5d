// The loader: PSP contents, .COM and MZ images (a hand-built one with relocations, broken
// headers, and a program built by the project's own mk and on).
#include "machine/loader.h"

#include "toolchain.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

using namespace velkor::machine;
using velkor::x86::Memory;

namespace {

void put16(std::vector<uint8_t>& bytes, size_t at, uint16_t v) {
    bytes[at] = static_cast<uint8_t>(v);
    bytes[at + 1] = static_cast<uint8_t>(v >> 8);
}

// An MZ file: a 2-paragraph header with one relocation, then a 0x23-byte load module whose
// word at 0001 (MOV AX,seg) holds segment 0002 relative to the module.
std::vector<uint8_t> small_exe() {
    std::vector<uint8_t> file(0x20 + 0x23, 0x90);
    file[0] = 'M';
    file[1] = 'Z';
    const uint32_t size = static_cast<uint32_t>(file.size());
    put16(file, 0x02, static_cast<uint16_t>(size % 512)); // bytes in the last page
    put16(file, 0x04, static_cast<uint16_t>((size + 511) / 512));
    put16(file, 0x06, 1);      // relocations
    put16(file, 0x08, 2);      // header paragraphs
    put16(file, 0x0A, 0x10);   // minimum extra paragraphs
    put16(file, 0x0E, 0x0002); // SS
    put16(file, 0x10, 0x0100); // SP
    put16(file, 0x14, 0x0000); // IP
    put16(file, 0x16, 0x0000); // CS
    put16(file, 0x18, 0x1C);   // relocation table
    put16(file, 0x1C, 0x0001); // relocation: offset 0001, segment 0000
    put16(file, 0x1E, 0x0000);
    file[0x20] = 0xB8; // MOV AX,0002 (relocated)
    put16(file, 0x21, 0x0002);
    return file;
}

} // namespace

TEST(Loader, ExeGoesAfterThePspWithRelocationsAndHeaderRegisters) {
    Memory memory;
    const auto file = small_exe();
    const LoadResult r = load_image(memory, file, kPspSegment);
    ASSERT_TRUE(r.ok) << r.error;
    const uint16_t load = kPspSegment + 0x10;
    EXPECT_TRUE(r.executable);
    EXPECT_EQ(r.regs.cs, load);
    EXPECT_EQ(r.regs.ip, 0x0000);
    EXPECT_EQ(r.regs.ss, load + 2);
    EXPECT_EQ(r.regs.sp, 0x0100);
    EXPECT_EQ(r.regs.ds, kPspSegment);
    EXPECT_EQ(r.regs.es, kPspSegment);
    EXPECT_EQ(r.size, 0x23u);
    EXPECT_EQ(r.regs.bx, 0);
    EXPECT_EQ(r.regs.cx, 0x23);
    EXPECT_EQ(memory.read8(load, 0), 0xB8);
    EXPECT_EQ(memory.read16(load, 1), load + 2) << "the relocation adds the load segment";
    EXPECT_EQ(memory.read8(load, 0x22), file[0x42]);
    EXPECT_EQ(memory.read8(kPspSegment, 0), 0x00) << "load_image leaves the PSP to build_psp";
}

TEST(Loader, BrokenOrOversizedExeIsRefusedWithAMessage) {
    Memory memory;
    auto truncated_table = small_exe();
    put16(truncated_table, 0x06, 0x4000); // more relocations than the file holds
    EXPECT_EQ(load_image(memory, truncated_table, kPspSegment).error, "Invalid EXE header");

    auto short_header = small_exe();
    put16(short_header, 0x08, 0); // no header at all
    EXPECT_EQ(load_image(memory, short_header, kPspSegment).error, "Invalid EXE header");

    auto greedy = small_exe();
    put16(greedy, 0x0A, 0xF000); // wants more than conventional memory holds
    EXPECT_EQ(load_image(memory, greedy, kPspSegment).error, "Insufficient memory");
}

TEST(Loader, ComGoesToPsp100WithAZeroWordOnTheStack) {
    Memory memory;
    memory.write16(kPspSegment, 0xFFFE, 0xABCD);
    const std::vector<uint8_t> file{0xB4, 0x4C, 0xCD, 0x21};
    const LoadResult r = load_image(memory, file, kPspSegment);
    ASSERT_TRUE(r.ok);
    EXPECT_FALSE(r.executable);
    EXPECT_EQ(r.regs.cs, kPspSegment);
    EXPECT_EQ(r.regs.ss, kPspSegment);
    EXPECT_EQ(r.regs.ip, 0x0100);
    EXPECT_EQ(r.regs.sp, 0xFFFE);
    EXPECT_EQ(memory.read16(kPspSegment, 0xFFFE), 0);
    EXPECT_EQ(r.regs.cx, 4);
    for (size_t i = 0; i < file.size(); ++i)
        EXPECT_EQ(memory.read8(kPspSegment, static_cast<uint16_t>(0x100 + i)), file[i]);
}

TEST(Loader, PspHoldsExitCallTailAndFcbs) {
    Memory memory;
    build_psp(memory, kPspSegment, " a:in.txt out.dat extra");
    EXPECT_EQ(memory.read16(kPspSegment, 0x00), 0x20CD);
    EXPECT_EQ(memory.read16(kPspSegment, 0x02), kMemoryTopSegment);
    EXPECT_EQ(memory.read16(kPspSegment, 0x2C), kEnvironmentSegment);
    const std::string tail = " a:in.txt out.dat extra";
    EXPECT_EQ(memory.read8(kPspSegment, 0x80), tail.size());
    for (size_t i = 0; i < tail.size(); ++i)
        EXPECT_EQ(memory.read8(kPspSegment, static_cast<uint16_t>(0x81 + i)), tail[i]);
    EXPECT_EQ(memory.read8(kPspSegment, static_cast<uint16_t>(0x81 + tail.size())), 0x0D);
    auto fcb = [&](uint16_t at) {
        std::string s;
        for (uint16_t i = 1; i < 12; ++i)
            s += static_cast<char>(memory.read8(kPspSegment, static_cast<uint16_t>(at + i)));
        return s;
    };
    EXPECT_EQ(memory.read8(kPspSegment, 0x5C), 1); // drive A:
    EXPECT_EQ(fcb(0x5C), "IN      TXT");
    EXPECT_EQ(memory.read8(kPspSegment, 0x6C), 0); // default drive
    EXPECT_EQ(fcb(0x6C), "OUT     DAT");
}

TEST(Loader, MissingFileSaysSo) {
    Memory memory;
    const LoadResult r = load_file(memory, "/nonexistent/NOPE.EXE", kPspSegment);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "File not found");
}

TEST(Loader, FolderAndEndlessDeviceAreRefusedWithAMessage) {
    Memory memory;
    velkor::debug::testing::ScratchDir dir("loader-folder");
    std::filesystem::create_directory(dir / "x.exe");
    const LoadResult folder = load_file(memory, dir / "x.exe", kPspSegment);
    EXPECT_FALSE(folder.ok);
    EXPECT_TRUE(folder.unreadable);
    EXPECT_EQ(folder.error, "cannot read " + (dir / "x.exe").string() + ": it is a folder");
    // An endless device: refused once more than DOS memory has been read.
    if (std::filesystem::exists("/dev/zero")) {
        const LoadResult endless = load_file(memory, "/dev/zero", kPspSegment);
        EXPECT_FALSE(endless.ok);
        EXPECT_FALSE(endless.unreadable);
        EXPECT_EQ(endless.error, "Insufficient memory");
    }
}

TEST(Loader, ProgramBuiltByMkAndOnStartsAtItsEntryWithItsDataSegmentRelocated) {
    velkor::debug::testing::ScratchDir dir("loader");
    {
        std::ofstream src(dir / "hello.asm");
        src << ".MODEL SMALL\n.STACK 100h\n.DATA\nmsg DB 'Hi$'\n.CODE\nstart:\n"
               "  mov ax,@data\n  mov ds,ax\n  mov ah,9\n  mov dx,OFFSET msg\n  int 21h\n"
               "  mov ax,4C00h\n  int 21h\nEND start\n";
    }
    ASSERT_TRUE(velkor::debug::testing::build_with_mk_and_on(dir.path(), "hello"));
    Memory memory;
    const LoadResult r = load_file(memory, dir / "hello.exe", kPspSegment);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(memory.read8(r.regs.cs, r.regs.ip), 0xB8); // mov ax,@data
    const uint16_t data = memory.read16(r.regs.cs, static_cast<uint16_t>(r.regs.ip + 1));
    // mov ds,ax; mov ah,9; then mov dx,OFFSET msg: the message is there in the data segment.
    const uint16_t at = static_cast<uint16_t>(r.regs.ip + 7);
    ASSERT_EQ(memory.read8(r.regs.cs, at), 0xBA);
    const uint16_t msg = memory.read16(r.regs.cs, static_cast<uint16_t>(at + 1));
    EXPECT_GE(data, kPspSegment + 0x10);
    EXPECT_EQ(memory.read8(data, msg), 'H');
    EXPECT_EQ(memory.read8(data, static_cast<uint16_t>(msg + 1)), 'i');
    EXPECT_EQ(r.regs.sp, 0x100);
}
