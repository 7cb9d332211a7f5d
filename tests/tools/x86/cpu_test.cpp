// Single 8086 instructions as "state in, state out" rows: registers and memory before, the
// instruction bytes at CS:IP, one step(), and the registers, flags and bytes expected after.
// Everything not named in the expectation must stay as it was; flags the instruction table
// marks undefined for the decoded mnemonic are not compared. Rows named "8086:" pin down where
// the 8086 differs from later processors.
#include "cpu_flags.h"
#include "x86/cpu/cpu.h"
#include "x86/decoder.h"

#include <gtest/gtest.h>

#include <charconv>
#include <optional>
#include <sstream>
#include <vector>

namespace velkor::x86::test {
namespace {

constexpr uint16_t kCode = 0x1000, kData = 0x2000, kExtra = 0x3000, kStack = 0x4000;
constexpr uint16_t kHandler = 0x5000; // segment of every interrupt handler in the vector table
constexpr uint16_t kStart = 0x0100;

struct Bytes {
    uint16_t segment;
    uint16_t offset;
    std::vector<uint8_t> bytes;
};

// "AX=1234 SP=00FE F=oc": registers by name, F = the flags set (letters o d i t s z a p c).
void apply(Registers& regs, std::string_view text) {
    std::istringstream in{std::string(text)};
    std::string token;
    while (in >> token) {
        const auto eq = token.find('=');
        ASSERT_NE(eq, std::string::npos) << token;
        const std::string name = token.substr(0, eq);
        const std::string value = token.substr(eq + 1);
        if (name == "F") {
            regs.flags = static_cast<uint16_t>(flag::Reserved1 | flag_bits(value));
            continue;
        }
        unsigned number = 0;
        std::from_chars(value.data(), value.data() + value.size(), number, 16);
        if (name == "IP") {
            regs.ip = static_cast<uint16_t>(number);
            continue;
        }
        const auto reg = parse_register(name);
        ASSERT_TRUE(reg.has_value()) << name;
        set_register(regs, *reg, static_cast<uint16_t>(number));
    }
}

struct Row {
    const char* name;
    std::vector<uint8_t> code;
    std::string_view before;
    std::vector<Bytes> memory_before;
    std::string_view after; // registers that change; IP defaults to the next instruction
    std::vector<Bytes> memory_after;
    StepResult result = StepResult::Ok;
    Cpu level = Cpu::I8086; // the processor the engine runs as
};

Registers initial_registers() {
    Registers regs;
    regs.cs = kCode;
    regs.ds = kData;
    regs.es = kExtra;
    regs.ss = kStack;
    regs.sp = 0x0100;
    regs.ip = kStart;
    return regs;
}

void poke(Memory& memory, const Bytes& b) {
    for (std::size_t i = 0; i < b.bytes.size(); ++i)
        memory.write8(b.segment, static_cast<uint16_t>(b.offset + i), b.bytes[i]);
}

// Every interrupt vector points at kHandler:vector*16, so a row sees which one was taken.
void fill_vector_table(Memory& memory) {
    for (int v = 0; v < 256; ++v) {
        memory.write16(0, static_cast<uint16_t>(v * 4), static_cast<uint16_t>(v * 16));
        memory.write16(0, static_cast<uint16_t>(v * 4 + 2), kHandler);
    }
}

std::string_view mnemonic_at(const Memory& memory, Cpu level) {
    const Decoded d = decode(
        [&memory](uint32_t i) { return memory.read8(kCode, static_cast<uint16_t>(kStart + i)); },
        kStart, level);
    return d.mnemonic;
}

std::string first_difference(const Memory& expected, const Memory& actual) {
    for (uint32_t a = 0; a < Memory::kSize; ++a)
        if (expected.read8(a) != actual.read8(a)) {
            std::ostringstream out;
            out << std::hex << "memory at " << a << ": expected " << int(expected.read8(a))
                << ", got " << int(actual.read8(a));
            return out.str();
        }
    return {};
}

void run_row(const Row& row) {
    SCOPED_TRACE(row.name);
    Memory memory;
    fill_vector_table(memory);
    Cpu8086 cpu(memory);
    cpu.level = row.level;
    cpu.regs = initial_registers();
    apply(cpu.regs, row.before);
    poke(memory, {kCode, kStart, row.code});
    for (const Bytes& b : row.memory_before)
        poke(memory, b);

    Registers expected = cpu.regs;
    expected.ip = static_cast<uint16_t>(kStart + row.code.size());
    apply(expected, row.after);
    Memory expected_memory = memory;
    for (const Bytes& b : row.memory_after)
        poke(expected_memory, b);
    const uint16_t defined = defined_flags(mnemonic_at(memory, row.level));

    EXPECT_EQ(cpu.step(), row.result);
    EXPECT_EQ(flag_letters(cpu.regs.flags & defined), flag_letters(expected.flags & defined));
    cpu.regs.flags = expected.flags; // compared above, with undefined flags masked
    EXPECT_EQ(cpu.regs, expected) << "AX=" << std::hex << cpu.regs.ax << " BX=" << cpu.regs.bx
                                  << " CX=" << cpu.regs.cx << " DX=" << cpu.regs.dx
                                  << " SP=" << cpu.regs.sp << " SI=" << cpu.regs.si
                                  << " DI=" << cpu.regs.di << " CS=" << cpu.regs.cs
                                  << " IP=" << cpu.regs.ip;
    EXPECT_TRUE(memory == expected_memory) << first_difference(expected_memory, memory);
}

void run_rows(const std::vector<Row>& rows) {
    for (const Row& row : rows)
        run_row(row);
}

TEST(Cpu8086Step, DataTransfer) {
    run_rows({
        {"MOV AX,imm16", {0xB8, 0x34, 0x12}, "", {}, "AX=1234", {}},
        {"MOV [BX+SI+5],AL addresses DS",
         {0x88, 0x40, 0x05},
         "BX=0010 SI=0001 AX=00AB",
         {},
         "",
         {{kData, 0x0016, {0xAB}}}},
        {"MOV AX,[BP+2] addresses SS",
         {0x8B, 0x46, 0x02},
         "BP=0050",
         {{kStack, 0x0052, {0x34, 0x12}}},
         "AX=1234",
         {}},
        {"ES: override on the memory operand",
         {0x26, 0x89, 0x07},
         "BX=0004 AX=BEEF",
         {},
         "",
         {{kExtra, 0x0004, {0xEF, 0xBE}}}},
        {"MOV AL,[moffs]", {0xA0, 0x00, 0x02}, "", {{kData, 0x0200, {0x77}}}, "AX=0077", {}},
        {"MOV WORD PTR [0010],0001",
         {0xC7, 0x06, 0x10, 0x00, 0x01, 0x00},
         "",
         {},
         "",
         {{kData, 0x0010, {0x01, 0x00}}}},
        {"MOV DS,AX", {0x8E, 0xD8}, "AX=1234", {}, "DS=1234", {}},
        {"MOV AX,CS", {0x8C, 0xC8}, "", {}, "AX=1000", {}},
        {"8086: MOV CS,AX (8E C8) loads CS", {0x8E, 0xC8}, "AX=6000", {}, "CS=6000", {}},
        {"8086: ES: MOV CS,[BX+2] reads through the override",
         {0x26, 0x8E, 0x4F, 0x02},
         "BX=0010",
         {{kExtra, 0x0012, {0x00, 0x71}}},
         "CS=7100",
         {}},
        {"8086: MOV CS,[BX+2]",
         {0x8E, 0x4F, 0x02},
         "BX=0010",
         {{kData, 0x0012, {0x00, 0x70}}},
         "CS=7000",
         {}},
        {"MOV AH,BL writes the high half only", {0x88, 0xDC}, "AX=1111 BX=2299", {}, "AX=9911", {}},
        {"XCHG AX,BX", {0x93}, "AX=1111 BX=2222", {}, "AX=2222 BX=1111", {}},
        {"XCHG AL,[BX]",
         {0x86, 0x07},
         "AX=0011 BX=0008",
         {{kData, 0x0008, {0x22}}},
         "AX=0022",
         {{kData, 0x0008, {0x11}}}},
        // The memory operand's address is taken before the register changes.
        {"XCHG BL,[BX+DI] writes memory at the old BX+DI",
         {0x86, 0x19},
         "BX=0010 DI=0002",
         {{kData, 0x0012, {0x55}}},
         "BX=0055",
         {{kData, 0x0012, {0x10}}}},
        {"XCHG DI,[BP+DI] writes memory at the old BP+DI",
         {0x87, 0x3B},
         "BP=0010 DI=0004",
         {{kStack, 0x0014, {0x34, 0x12}}},
         "DI=1234",
         {{kStack, 0x0014, {0x04, 0x00}}}},
        {"LEA BX,[BP+SI+4] computes the offset only",
         {0x8D, 0x5A, 0x04},
         "BP=FFF0 SI=0010",
         {},
         "BX=0004",
         {}},
        {"LDS SI,[BX]",
         {0xC5, 0x37},
         "BX=0020",
         {{kData, 0x0020, {0x78, 0x56, 0x34, 0x12}}},
         "SI=5678 DS=1234",
         {}},
        {"LES DI,[BX]",
         {0xC4, 0x3F},
         "BX=0020",
         {{kData, 0x0020, {0x78, 0x56, 0x34, 0x12}}},
         "DI=5678 ES=1234",
         {}},
        {"XLAT reads DS:[BX+AL]",
         {0xD7},
         "BX=0100 AX=1105",
         {{kData, 0x0105, {0x99}}},
         "AX=1199",
         {}},
        {"CS: XLAT reads the code segment", {0x2E, 0xD7}, "BX=0100 AX=0001", {}, "AX=00D7", {}},
        {"LAHF copies SF ZF AF PF CF and bit 1", {0x9F}, "F=oszapc", {}, "AX=D700", {}},
        {"SAHF loads the low flags, OF stays", {0x9E}, "AX=4100 F=o", {}, "F=ozc", {}},
        {"CBW extends the sign", {0x98}, "AX=1280", {}, "AX=FF80", {}},
        {"CWD extends into DX", {0x99}, "AX=8000 DX=1234", {}, "DX=FFFF", {}},
        {"CWD of a positive word clears DX", {0x99}, "AX=7FFF DX=1234", {}, "DX=0000", {}},
    });
}

TEST(Cpu8086Step, ArithmeticAndLogic) {
    run_rows({
        {"ADD AX,BX overflows into the sign",
         {0x01, 0xD8},
         "AX=7FFF BX=0001",
         {},
         "AX=8000 F=osap",
         {}},
        {"ADD WORD PTR [BX],-1 sign-extends the byte",
         {0x83, 0x07, 0xFF},
         "BX=0002",
         {{kData, 0x0002, {0x01, 0x00}}},
         "F=zapc",
         {{kData, 0x0002, {0x00, 0x00}}}},
        {"ADC AL,1 adds the carry", {0x14, 0x01}, "AX=00FE F=c", {}, "AX=0000 F=zapc", {}},
        {"SBB BL,CL subtracts the borrow",
         {0x18, 0xCB},
         "BX=0005 CX=0004 F=c",
         {},
         "BX=0000 F=zp",
         {}},
        {"CMP AL,5 sets flags only", {0x3C, 0x05}, "AX=0003", {}, "F=sac", {}},
        {"TEST AL,80 clears OF and CF", {0xA8, 0x80}, "AX=0080 F=oc", {}, "F=s", {}},
        {"XOR AX,AX", {0x31, 0xC0}, "AX=1234 F=c", {}, "AX=0000 F=zp", {}},
        {"OR byte [DI] through DS",
         {0x08, 0x05},
         "DI=0004 AX=0080",
         {{kData, 0x0004, {0x01}}},
         "F=sp",
         {{kData, 0x0004, {0x81}}}},
        {"INC byte [DI] keeps CF",
         {0xFE, 0x05},
         "DI=0004 F=c",
         {{kData, 0x0004, {0xFF}}},
         "F=zapc",
         {{kData, 0x0004, {0x00}}}},
        {"DEC CX", {0x49}, "CX=0001", {}, "CX=0000 F=zp", {}},
        {"NEG AX", {0xF7, 0xD8}, "AX=0001", {}, "AX=FFFF F=sapc", {}},
        {"NOT AL leaves flags", {0xF6, 0xD0}, "AX=120F F=z", {}, "AX=12F0", {}},
        {"SHL AL,1", {0xD0, 0xE0}, "AX=0081", {}, "AX=0002 F=oc", {}},
        {"SHR AX,CL", {0xD3, 0xE8}, "AX=8001 CX=0004", {}, "AX=0800 F=p", {}},
        {"8086: SHL AX,CL with CL=33 shifts 33 times",
         {0xD3, 0xE0},
         "AX=0001 CX=0021",
         {},
         "AX=0000 F=zp",
         {}},
        {"SAR byte [BX],1 keeps the sign",
         {0xD0, 0x3F},
         "BX=0000",
         {{kData, 0x0000, {0x81}}},
         "F=spc",
         {{kData, 0x0000, {0xC0}}}},
        {"ROL AL,1", {0xD0, 0xC0}, "AX=0081", {}, "AX=0003 F=oc", {}},
        {"RCR AX,1 through carry", {0xD1, 0xD8}, "AX=0001 F=c", {}, "AX=8000 F=oc", {}},
    });
}

TEST(Cpu8086Step, MultiplyDivideAndDecimal) {
    run_rows({
        {"MUL BL into AX", {0xF6, 0xE3}, "AX=0080 BX=0002", {}, "AX=0100 F=oc", {}},
        {"MUL BX into DX:AX", {0xF7, 0xE3}, "AX=FFFF BX=FFFF", {}, "AX=0001 DX=FFFE F=oc", {}},
        {"IMUL CL signed", {0xF6, 0xE9}, "AX=00FF CX=00FF", {}, "AX=0001", {}},
        {"DIV CL: quotient AL, remainder AH", {0xF6, 0xF1}, "AX=0007 CX=0002", {}, "AX=0103", {}},
        {"DIV BX: quotient AX, remainder DX",
         {0xF7, 0xF3},
         "DX=0001 AX=0005 BX=0002",
         {},
         "AX=8002 DX=0001",
         {}},
        {"IDIV byte [BX]",
         {0xF6, 0x3F},
         "AX=FFF9 BX=0000",
         {{kData, 0x0000, {0x02}}},
         "AX=FFFD",
         {}},
        // The 8086 pushes the address of the instruction after DIV (later CPUs the DIV itself).
        {"8086: DIV overflow enters INT 0 with the next IP pushed",
         {0xF6, 0xF1},
         "AX=0200 CX=0001 F=ic",
         {},
         "CS=5000 IP=0000 SP=00FA F=c",
         {{kStack, 0x00FA, {0x02, 0x01, 0x00, 0x10, 0x03, 0xF2}}}},
        {"8086: IDIV quotient -128 raises the divide error",
         {0xF6, 0xF9},
         "AX=FF00 CX=0002",
         {},
         "CS=5000 IP=0000 SP=00FA",
         {{kStack, 0x00FA, {0x02, 0x01, 0x00, 0x10, 0x02, 0xF0}}}},
        {"DAA after 79+35", {0x27}, "AX=00AE", {}, "AX=0014 F=apc", {}},
        {"DAS", {0x2F}, "AX=00EE F=ac", {}, "AX=0088 F=sapc", {}},
        {"8086: AAA adds 6 to AL alone", {0x37}, "AX=00FA", {}, "AX=0100 F=ac", {}},
        {"AAS", {0x3F}, "AX=02FF F=a", {}, "AX=0109 F=ac", {}},
        {"AAM", {0xD4, 0x0A}, "AX=003F", {}, "AX=0603 F=p", {}},
        {"AAD", {0xD5, 0x0A}, "AX=0603", {}, "AX=003F F=p", {}},
        {"8086: AAM honours another base", {0xD4, 0x10}, "AX=003F", {}, "AX=030F F=p", {}},
        {"8086: DAA 9A with AF set stays below the high adjustment",
         {0x27},
         "AX=009A F=a",
         {},
         "AX=00A0 F=sap",
         {}},
        {"8086: DAS borrow of the low digit leaves CF clear",
         {0x2F},
         "AX=0003 F=a",
         {},
         "AX=00FD F=sa",
         {}},
        {"8086: prefixed AAM with another base",
         {0x2E, 0xD4, 0x10},
         "AX=003F",
         {},
         "AX=030F F=p",
         {}},
        {"8086: prefixed AAD with another base",
         {0xF3, 0xD5, 0x10},
         "AX=0305",
         {},
         "AX=0035 F=p",
         {}},
        // SF, ZF and PF are set as for a zero result before the interrupt pushes the flags.
        {"8086: AAM 0 sets ZF and PF, then raises the divide error",
         {0xD4, 0x00},
         "AX=003F F=sc",
         {},
         "CS=5000 IP=0000 SP=00FA F=zpc",
         {{kStack, 0x00FA, {0x02, 0x01, 0x00, 0x10, 0x47, 0xF0}}}},
    });
}

TEST(Cpu8086Step, StringInstructions) {
    run_rows({
        {"MOVSB copies DS:SI to ES:DI and steps forward",
         {0xA4},
         "SI=0010 DI=0020",
         {{kData, 0x0010, {0x5A}}},
         "SI=0011 DI=0021",
         {{kExtra, 0x0020, {0x5A}}}},
        {"MOVSW with DF steps backward",
         {0xA5},
         "SI=0010 DI=0020 F=d",
         {{kData, 0x0010, {0x34, 0x12}}},
         "SI=000E DI=001E",
         {{kExtra, 0x0020, {0x34, 0x12}}}},
        {"REP MOVSB runs to completion in one step",
         {0xF3, 0xA4},
         "CX=0003 SI=0000 DI=0000",
         {{kData, 0x0000, {1, 2, 3, 4}}},
         "CX=0000 SI=0003 DI=0003",
         {{kExtra, 0x0000, {1, 2, 3}}}},
        {"REP with CX=0 moves nothing", {0xF3, 0xA4}, "CX=0000", {{kData, 0x0000, {9}}}, "", {}},
        {"ES: override moves the source, not ES:DI",
         {0x26, 0xA4},
         "SI=0000 DI=0010",
         {{kExtra, 0x0000, {0x42}}},
         "SI=0001 DI=0011",
         {{kExtra, 0x0010, {0x42}}}},
        {"REPZ CMPSB stops after the first difference",
         {0xF3, 0xA6},
         "CX=0005",
         {{kData, 0x0000, {'A', 'B', 'X', 'D'}}, {kExtra, 0x0000, {'A', 'B', 'Y', 'D'}}},
         "CX=0002 SI=0003 DI=0003 F=sapc",
         {}},
        {"REPNZ SCASB stops on the match",
         {0xF2, 0xAE},
         "AX=0043 CX=000A",
         {{kExtra, 0x0000, {'A', 'B', 'C', 'D'}}},
         "CX=0007 DI=0003 F=zp",
         {}},
        {"LODSW", {0xAD}, "SI=0004", {{kData, 0x0004, {0xCD, 0xAB}}}, "AX=ABCD SI=0006", {}},
        {"STOSB", {0xAA}, "AX=0077 DI=0008", {}, "DI=0009", {{kExtra, 0x0008, {0x77}}}},
        {"REP STOSW fills words",
         {0xF3, 0xAB},
         "AX=BEEF CX=0002",
         {},
         "CX=0000 DI=0004",
         {{kExtra, 0x0000, {0xEF, 0xBE, 0xEF, 0xBE}}}},
    });
}

TEST(Cpu8086Step, Stack) {
    run_rows({
        {"PUSH AX", {0x50}, "AX=1234", {}, "SP=00FE", {{kStack, 0x00FE, {0x34, 0x12}}}},
        {"POP BX", {0x5B}, "SP=00FE", {{kStack, 0x00FE, {0x34, 0x12}}}, "BX=1234 SP=0100", {}},
        {"PUSH ES", {0x06}, "", {}, "SP=00FE", {{kStack, 0x00FE, {0x00, 0x30}}}},
        {"POP DS", {0x1F}, "SP=00FE", {{kStack, 0x00FE, {0x00, 0x60}}}, "DS=6000 SP=0100", {}},
        {"PUSH WORD PTR [BX]",
         {0xFF, 0x37},
         "BX=0002",
         {{kData, 0x0002, {0xCD, 0xAB}}},
         "SP=00FE",
         {{kStack, 0x00FE, {0xCD, 0xAB}}}},
        {"POP WORD PTR [BX]",
         {0x8F, 0x07},
         "BX=0002 SP=00FE",
         {{kStack, 0x00FE, {0xCD, 0xAB}}},
         "SP=0100",
         {{kData, 0x0002, {0xCD, 0xAB}}}},
        {"8086: PUSH SP pushes the decremented SP",
         {0x54},
         "",
         {},
         "SP=00FE",
         {{kStack, 0x00FE, {0xFE, 0x00}}}},
        {"8086: POP CS after a segment prefix",
         {0x3E, 0x0F},
         "SP=00FE",
         {{kStack, 0x00FE, {0x33, 0x22}}},
         "CS=2233 SP=0100",
         {}},
        {"8086: POP CS (0F) executes",
         {0x0F},
         "SP=00FE",
         {{kStack, 0x00FE, {0x22, 0x22}}},
         "CS=2222 SP=0100",
         {}},
        {"8086: PUSHF stores bits 12-15 as ones",
         {0x9C},
         "F=c",
         {},
         "SP=00FE",
         {{kStack, 0x00FE, {0x03, 0xF0}}}},
        {"POPF loads only the flags the 8086 has",
         {0x9D},
         "SP=00FE",
         {{kStack, 0x00FE, {0xFF, 0xFF}}},
         "SP=0100 F=oditszapc",
         {}},
    });
}

TEST(Cpu8086Step, ControlTransfer) {
    run_rows({
        {"JMP short to itself", {0xEB, 0xFE}, "", {}, "IP=0100", {}},
        {"JMP near", {0xE9, 0x00, 0x01}, "", {}, "IP=0203", {}},
        {"JMP far", {0xEA, 0x34, 0x12, 0x00, 0x50}, "", {}, "CS=5000 IP=1234", {}},
        {"JMP BX", {0xFF, 0xE3}, "BX=0456", {}, "IP=0456", {}},
        {"JMP FAR [BX]",
         {0xFF, 0x2F},
         "BX=0010",
         {{kData, 0x0010, {0x78, 0x56, 0x34, 0x12}}},
         "CS=1234 IP=5678",
         {}},
        {"JZ taken", {0x74, 0x10}, "F=z", {}, "IP=0112", {}},
        {"JZ not taken", {0x74, 0x10}, "", {}, "", {}},
        {"JL taken when SF differs from OF", {0x7C, 0x10}, "F=s", {}, "IP=0112", {}},
        {"JL not taken when SF equals OF", {0x7C, 0x10}, "F=so", {}, "", {}},
        {"JA not taken on carry", {0x77, 0x10}, "F=c", {}, "", {}},
        {"JLE taken on zero", {0x7E, 0xF0}, "F=z", {}, "IP=00F2", {}},
        {"JCXZ taken", {0xE3, 0x10}, "CX=0000", {}, "IP=0112", {}},
        {"LOOP taken while CX stays nonzero",
         {0xE2, 0xFE},
         "CX=0002 F=z",
         {},
         "CX=0001 IP=0100",
         {}},
        {"LOOP falls through at zero, flags untouched", {0xE2, 0xFE}, "CX=0001", {}, "CX=0000", {}},
        {"LOOPNZ stops on ZF", {0xE0, 0xFE}, "CX=0005 F=z", {}, "CX=0004", {}},
        {"CALL near pushes the return offset",
         {0xE8, 0x00, 0x01},
         "",
         {},
         "IP=0203 SP=00FE",
         {{kStack, 0x00FE, {0x03, 0x01}}}},
        {"CALL far pushes CS then IP",
         {0x9A, 0x34, 0x12, 0x00, 0x50},
         "",
         {},
         "CS=5000 IP=1234 SP=00FC",
         {{kStack, 0x00FC, {0x05, 0x01, 0x00, 0x10}}}},
        {"CALL [BX]",
         {0xFF, 0x17},
         "BX=0010",
         {{kData, 0x0010, {0x00, 0x03}}},
         "IP=0300 SP=00FE",
         {{kStack, 0x00FE, {0x02, 0x01}}}},
        {"CALL FAR [BX]",
         {0xFF, 0x1F},
         "BX=0010",
         {{kData, 0x0010, {0x78, 0x56, 0x34, 0x12}}},
         "CS=1234 IP=5678 SP=00FC",
         {{kStack, 0x00FC, {0x02, 0x01, 0x00, 0x10}}}},
        {"RET 4 releases the arguments",
         {0xC2, 0x04, 0x00},
         "SP=00FE",
         {{kStack, 0x00FE, {0x00, 0x02}}},
         "IP=0200 SP=0104",
         {}},
        {"RETF",
         {0xCB},
         "SP=00FC",
         {{kStack, 0x00FC, {0x00, 0x02, 0x00, 0x60}}},
         "CS=6000 IP=0200 SP=0100",
         {}},
    });
}

TEST(Cpu8086Step, InterruptsAndProcessorControl) {
    run_rows({
        {"INT 21 enters through the vector table",
         {0xCD, 0x21},
         "F=ic",
         {},
         "CS=5000 IP=0210 SP=00FA F=c",
         {{kStack, 0x00FA, {0x02, 0x01, 0x00, 0x10, 0x03, 0xF2}}}},
        // The trap is taken after INT has entered its handler, so tracing lands on the
        // handler's first instruction.
        {"8086: TF during INT traps at the handler's first instruction",
         {0xCD, 0x21},
         "F=t",
         {},
         "CS=5000 IP=0010 SP=00F4 F=",
         {{kStack,
           0x00F4,
           {0x10, 0x02, 0x00, 0x50, 0x02, 0xF0, 0x02, 0x01, 0x00, 0x10, 0x02, 0xF1}}}},
        {"INT 3 is one byte",
         {0xCC},
         "",
         {},
         "CS=5000 IP=0030 SP=00FA",
         {{kStack, 0x00FA, {0x01, 0x01, 0x00, 0x10, 0x02, 0xF0}}}},
        {"INTO with OF enters INT 4",
         {0xCE},
         "F=o",
         {},
         "CS=5000 IP=0040 SP=00FA F=o",
         {{kStack, 0x00FA, {0x01, 0x01, 0x00, 0x10, 0x02, 0xF8}}}},
        {"INTO without OF does nothing", {0xCE}, "", {}, "", {}},
        {"IRET pops IP, CS and FLAGS",
         {0xCF},
         "SP=00FA",
         {{kStack, 0x00FA, {0x00, 0x02, 0x00, 0x60, 0x01, 0xF2}}},
         "CS=6000 IP=0200 SP=0100 F=ic",
         {}},
        {"CLC", {0xF8}, "F=zc", {}, "F=z", {}},
        {"STC", {0xF9}, "", {}, "F=c", {}},
        {"CMC", {0xF5}, "F=c", {}, "F=", {}},
        {"STD", {0xFD}, "", {}, "F=d", {}},
        {"CLD", {0xFC}, "F=d", {}, "F=", {}},
        {"STI", {0xFB}, "", {}, "F=i", {}},
        {"CLI", {0xFA}, "F=i", {}, "F=", {}},
        {"HLT halts after the instruction", {0xF4}, "", {}, "", {}, StepResult::Halted},
        {"NOP", {0x90}, "", {}, "", {}},
        {"WAIT without a coprocessor", {0x9B}, "", {}, "", {}},
        {"ESC with a memory operand touches nothing", {0xD9, 0x07}, "", {}, "", {}},
        {"REP before a non-string instruction is ignored",
         {0xF3, 0x40},
         "CX=0005",
         {},
         "AX=0001",
         {}},
        {"LOCK prefix", {0xF0, 0x40}, "", {}, "AX=0001", {}},
        {"TF set: INT 1 follows the instruction",
         {0x90},
         "F=t",
         {},
         "CS=5000 IP=0010 SP=00FA F=",
         {{kStack, 0x00FA, {0x01, 0x01, 0x00, 0x10, 0x02, 0xF1}}}},
        {"D6 is no instruction here: IP stays",
         {0xD6},
         "",
         {},
         "IP=0100",
         {},
         StepResult::InvalidOpcode},
        {"186 forms are invalid on the 8086",
         {0xC1, 0xE0, 0x02},
         "",
         {},
         "IP=0100",
         {},
         StepResult::InvalidOpcode},
        {"8086: PUSHA (60) is no instruction",
         {0x60},
         "",
         {},
         "IP=0100",
         {},
         StepResult::InvalidOpcode},
    });
}

// The real-mode additions of the 186 and 286, with the engine set to that processor.
TEST(Cpu8086Step, Additions186And286) {
    constexpr Cpu k186 = Cpu::I186, k286 = Cpu::I286;
    constexpr StepResult ok = StepResult::Ok;
    run_rows({
        {"PUSH imm8 is sign-extended",
         {0x6A, 0xFE},
         "",
         {},
         "SP=00FE",
         {{kStack, 0x00FE, {0xFE, 0xFF}}},
         ok,
         k186},
        {"PUSH imm16",
         {0x68, 0x34, 0x12},
         "",
         {},
         "SP=00FE",
         {{kStack, 0x00FE, {0x34, 0x12}}},
         ok,
         k186},
        {"186: PUSH SP pushes the decremented SP",
         {0x54},
         "",
         {},
         "SP=00FE",
         {{kStack, 0x00FE, {0xFE, 0x00}}},
         ok,
         k186},
        {"286: PUSH SP pushes SP as it was",
         {0x54},
         "",
         {},
         "SP=00FE",
         {{kStack, 0x00FE, {0x00, 0x01}}},
         ok,
         k286},
        {"PUSHA stores SP as it was before the first push",
         {0x60},
         "AX=0001 CX=0002 DX=0003 BX=0004 BP=0005 SI=0006 DI=0007",
         {},
         "SP=00F0",
         {{kStack, 0x00F0, {7, 0, 6, 0, 5, 0, 0x00, 0x01, 4, 0, 3, 0, 2, 0, 1, 0}}},
         ok,
         k186},
        {"POPA skips the stored SP",
         {0x61},
         "SP=00F0",
         {{kStack, 0x00F0, {7, 0, 6, 0, 5, 0, 0x34, 0x12, 4, 0, 3, 0, 2, 0, 1, 0}}},
         "AX=0001 CX=0002 DX=0003 BX=0004 BP=0005 SI=0006 DI=0007 SP=0100",
         {},
         ok,
         k186},
        {"IMUL AX,BX,3", {0x6B, 0xC3, 0x03}, "BX=0010 F=oc", {}, "AX=0030 F=", {}, ok, k186},
        {"IMUL AX,[BX],7FFF overflows the word: CF and OF",
         {0x69, 0x07, 0xFF, 0x7F},
         "BX=0010",
         {{kData, 0x0010, {0x02, 0x00}}},
         "AX=FFFE F=oc",
         {},
         ok,
         k186},
        {"IMUL CX,-2 multiplies the register itself",
         {0x6B, 0xC9, 0xFE},
         "CX=0005",
         {},
         "CX=FFF6",
         {},
         ok,
         k186},
        {"IMUL CX,-2 giving -32768 fits",
         {0x6B, 0xC9, 0xFE},
         "CX=4000 F=oc",
         {},
         "CX=8000 F=",
         {},
         ok,
         k186},
        {"IMUL CX,-2 giving +32768 does not fit",
         {0x6B, 0xC9, 0xFE},
         "CX=C000",
         {},
         "CX=8000 F=oc",
         {},
         ok,
         k186},
        {"SHL AX,imm8", {0xC1, 0xE0, 0x04}, "AX=0001", {}, "AX=0010", {}, ok, k186},
        {"186: the shift count is masked to 5 bits (imm8 21h shifts once)",
         {0xC0, 0xE0, 0x21},
         "AX=0001",
         {},
         "AX=0002",
         {},
         ok,
         k186},
        {"186: the CL count is masked too",
         {0xD3, 0xE0},
         "AX=0001 CX=0021",
         {},
         "AX=0002",
         {},
         ok,
         k186},
        {"8086: the CL count is not masked (33 shifts clear the word)",
         {0xD3, 0xE0},
         "AX=0001 CX=0021",
         {},
         "AX=0000 F=zp",
         {}},
        {"ENTER 4,0 makes a frame",
         {0xC8, 0x04, 0x00, 0x00},
         "BP=1111",
         {},
         "BP=00FE SP=00FA",
         {{kStack, 0x00FE, {0x11, 0x11}}},
         ok,
         k186},
        {"ENTER 0,2 copies the enclosing frame pointer",
         {0xC8, 0x00, 0x00, 0x02},
         "BP=00F0",
         {{kStack, 0x00EE, {0xAA, 0xBB}}},
         "BP=00FE SP=00FA",
         {{kStack, 0x00FA, {0xFE, 0x00, 0xAA, 0xBB, 0xF0, 0x00}}},
         ok,
         k186},
        {"LEAVE",
         {0xC9},
         "BP=00F0 SP=0080",
         {{kStack, 0x00F0, {0x34, 0x12}}},
         "BP=1234 SP=00F2",
         {},
         ok,
         k186},
        {"BOUND inside the bounds does nothing",
         {0x62, 0x07},
         "AX=000A BX=0010",
         {{kData, 0x0010, {0xFE, 0xFF, 0x0A, 0x00}}},
         "",
         {},
         ok,
         k186},
        {"BOUND below the signed lower bound enters INT 5 at the BOUND",
         {0x62, 0x07},
         "AX=FFFD BX=0010",
         {{kData, 0x0010, {0xFE, 0xFF, 0x0A, 0x00}}},
         "CS=5000 IP=0050 SP=00FA",
         {{kStack, 0x00FA, {0x00, 0x01, 0x00, 0x10, 0x02, 0xF0}}},
         ok,
         k186},
        {"INSB without a port hook stores all ones",
         {0x6C},
         "DX=0060 DI=0010",
         {},
         "DI=0011",
         {{kExtra, 0x0010, {0xFF}}},
         ok,
         k186},
        {"REP INSW with DF counts down",
         {0xF3, 0x6D},
         "CX=0002 DI=0010 F=d",
         {},
         "CX=0000 DI=000C",
         {{kExtra, 0x000E, {0xFF, 0xFF, 0xFF, 0xFF}}},
         ok,
         k186},
        {"OUTSB without a port hook advances SI", {0x6E}, "SI=0010", {}, "SI=0011", {}, ok, k186},
    });
}

} // namespace
} // namespace velkor::x86::test
