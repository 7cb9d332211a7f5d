// The decoder against the documented encodings (bytes -> listing text for every instruction
// family and addressing mode), against the encoder (every row of the table encoded and decoded
// back), and on bytes that start no instruction, prefixes and input that runs out.
#include "x86/decoder.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

namespace velkor::x86 {
namespace {

// Bytes beyond the vector read as 0, as memory past a loaded program does.
ByteFetch fetch_from(const std::vector<uint8_t>& bytes) {
    return [&bytes](uint32_t i) -> uint8_t { return i < bytes.size() ? bytes[i] : 0; };
}

struct ListingCase {
    std::vector<uint8_t> bytes;
    std::string_view text;
    Cpu cpu = Cpu::I8086;
};

// Instructions are placed at offset 0100 (relative targets are resolved from there).
const ListingCase kListing[] = {
    // MOV in all its forms and every addressing mode
    {{0xB8, 0x34, 0x12}, "MOV AX,1234"},
    {{0xB3, 0x7F}, "MOV BL,7F"},
    {{0x8A, 0x40, 0x05}, "MOV AL,[BX+SI+05]"},
    {{0x8B, 0x01}, "MOV AX,[BX+DI]"},
    {{0x8B, 0x4A, 0x10}, "MOV CX,[BP+SI+10]"},
    {{0x8B, 0x43, 0x80}, "MOV AX,[BP+DI-80]"},
    {{0x8B, 0x04}, "MOV AX,[SI]"},
    {{0x8B, 0x1D}, "MOV BX,[DI]"},
    {{0x8B, 0x46, 0xFE}, "MOV AX,[BP-02]"},
    {{0x8B, 0x46, 0x00}, "MOV AX,[BP+00]"},
    {{0x8B, 0x87, 0x34, 0x12}, "MOV AX,[BX+1234]"},
    {{0x8B, 0x96, 0xFE, 0xFF}, "MOV DX,[BP+FFFE]"},
    {{0x8B, 0x16, 0x10, 0x00}, "MOV DX,[0010]"},
    {{0x88, 0xC3}, "MOV BL,AL"},
    {{0x8A, 0xC3}, "MOV AL,BL"},
    {{0x89, 0x3F}, "MOV [BX],DI"},
    {{0xA0, 0x10, 0x00}, "MOV AL,[0010]"},
    {{0xA3, 0x34, 0x12}, "MOV [1234],AX"},
    {{0xC6, 0x07, 0x05}, "MOV BYTE PTR [BX],05"},
    {{0xC7, 0x06, 0x10, 0x00, 0x01, 0x00}, "MOV WORD PTR [0010],0001"},
    {{0x8E, 0xC0}, "MOV ES,AX"},
    {{0x8E, 0x1E, 0x10, 0x00}, "MOV DS,[0010]"},
    {{0x8C, 0xD8}, "MOV AX,DS"},
    {{0x8C, 0x0F}, "MOV [BX],CS"},
    // exchange, stack, load address
    {{0x93}, "XCHG AX,BX"},
    {{0x90}, "NOP"},
    {{0x87, 0xD9}, "XCHG BX,CX"},
    {{0x86, 0x07}, "XCHG AL,[BX]"},
    {{0x50}, "PUSH AX"},
    {{0x5F}, "POP DI"},
    {{0x1E}, "PUSH DS"},
    {{0x0E}, "PUSH CS"},
    {{0x07}, "POP ES"},
    {{0xFF, 0x37}, "PUSH [BX]"},
    {{0x8F, 0x06, 0x10, 0x00}, "POP [0010]"},
    {{0x8D, 0x36, 0x10, 0x00}, "LEA SI,[0010]"},
    {{0xC4, 0x1E, 0x10, 0x00}, "LES BX,[0010]"},
    {{0xC5, 0x37}, "LDS SI,[BX]"},
    {{0xD7}, "XLAT"},
    // arithmetic and logic: accumulator, general and immediate groups
    {{0x04, 0x05}, "ADD AL,05"},
    {{0x3D, 0x34, 0x12}, "CMP AX,1234"},
    {{0x01, 0xD8}, "ADD AX,BX"},
    {{0x03, 0xD8}, "ADD BX,AX"},
    {{0x29, 0x47, 0x02}, "SUB [BX+02],AX"},
    {{0x32, 0x26, 0x00, 0x02}, "XOR AH,[0200]"},
    {{0x83, 0xC4, 0x02}, "ADD SP,+02"},
    {{0x83, 0xE8, 0xFF}, "SUB AX,-01"},
    {{0x83, 0x3E, 0x10, 0x00, 0x80}, "CMP WORD PTR [0010],-80"},
    {{0x81, 0xC3, 0x34, 0x12}, "ADD BX,1234"},
    {{0x80, 0x3F, 0x00}, "CMP BYTE PTR [BX],00"},
    {{0x80, 0xE4, 0x0F}, "AND AH,0F"},
    {{0x1C, 0x01}, "SBB AL,01"},
    {{0x15, 0x00, 0x01}, "ADC AX,0100"},
    {{0x0B, 0xC0}, "OR AX,AX"},
    {{0xA8, 0x80}, "TEST AL,80"},
    {{0xF6, 0xC4, 0x01}, "TEST AH,01"},
    {{0xF7, 0x07, 0x00, 0x80}, "TEST WORD PTR [BX],8000"},
    {{0x84, 0xC3}, "TEST AL,BL"},
    {{0x40}, "INC AX"},
    {{0x4E}, "DEC SI"},
    {{0xFE, 0xC0}, "INC AL"},
    {{0xFF, 0x06, 0x10, 0x00}, "INC WORD PTR [0010]"},
    {{0xFE, 0x0F}, "DEC BYTE PTR [BX]"},
    {{0xF6, 0xF3}, "DIV BL"},
    {{0xF7, 0xE1}, "MUL CX"},
    {{0xF7, 0x2F}, "IMUL WORD PTR [BX]"},
    {{0xF6, 0x7E, 0x02}, "IDIV BYTE PTR [BP+02]"},
    {{0xF6, 0x17}, "NOT BYTE PTR [BX]"},
    {{0xF7, 0xD8}, "NEG AX"},
    {{0x98}, "CBW"},
    {{0x99}, "CWD"},
    {{0x27}, "DAA"},
    {{0x2F}, "DAS"},
    {{0x37}, "AAA"},
    {{0x3F}, "AAS"},
    {{0xD4, 0x0A}, "AAM"},
    {{0xD5, 0x0A}, "AAD"},
    // shifts and rotates
    {{0xD0, 0xE0}, "SHL AL,1"},
    {{0xD3, 0xE3}, "SHL BX,CL"},
    {{0xD2, 0x2F}, "SHR BYTE PTR [BX],CL"},
    {{0xD1, 0x26, 0x10, 0x00}, "SHL WORD PTR [0010],1"},
    {{0xD1, 0xF8}, "SAR AX,1"},
    {{0xD0, 0xC1}, "ROL CL,1"},
    {{0xD1, 0xCA}, "ROR DX,1"},
    {{0xD2, 0xD0}, "RCL AL,CL"},
    {{0xD3, 0xDB}, "RCR BX,CL"},
    // jumps, calls, returns, interrupts
    {{0xE9, 0x0D, 0x00}, "JMP 0110"},
    {{0xEB, 0x03}, "JMP 0105"},
    {{0xEB, 0xFE}, "JMP 0100"},
    {{0xE8, 0xFD, 0xFF}, "CALL 0100"},
    {{0xEA, 0x78, 0x56, 0x34, 0x12}, "JMP 1234:5678"},
    {{0x9A, 0x10, 0x00, 0x34, 0x12}, "CALL 1234:0010"},
    {{0xFF, 0x27}, "JMP [BX]"},
    {{0xFF, 0xE0}, "JMP AX"},
    {{0xFF, 0xD0}, "CALL AX"},
    {{0xFF, 0x1E, 0x10, 0x00}, "CALL FAR [0010]"},
    {{0xFF, 0x2F}, "JMP FAR [BX]"},
    {{0x70, 0x03}, "JO 0105"},
    {{0x71, 0x03}, "JNO 0105"},
    {{0x72, 0x03}, "JB 0105"},
    {{0x73, 0x03}, "JNB 0105"},
    {{0x74, 0x03}, "JZ 0105"},
    {{0x75, 0xFE}, "JNZ 0100"},
    {{0x76, 0x03}, "JBE 0105"},
    {{0x77, 0x03}, "JA 0105"},
    {{0x78, 0x03}, "JS 0105"},
    {{0x79, 0x03}, "JNS 0105"},
    {{0x7A, 0x03}, "JPE 0105"},
    {{0x7B, 0x03}, "JPO 0105"},
    {{0x7C, 0x03}, "JL 0105"},
    {{0x7D, 0x03}, "JGE 0105"},
    {{0x7E, 0x03}, "JLE 0105"},
    {{0x7F, 0x80}, "JG 0082"},
    {{0xE3, 0x03}, "JCXZ 0105"},
    {{0xE2, 0xFC}, "LOOP 00FE"},
    {{0xE1, 0x03}, "LOOPZ 0105"},
    {{0xE0, 0x03}, "LOOPNZ 0105"},
    {{0xC3}, "RET"},
    {{0xC2, 0x04, 0x00}, "RET 0004"},
    {{0xCB}, "RETF"},
    {{0xCA, 0x02, 0x00}, "RETF 0002"},
    {{0xCD, 0x21}, "INT 21"},
    {{0xCC}, "INT 3"},
    {{0xCD, 0x03}, "INT 03"},
    {{0xCE}, "INTO"},
    {{0xCF}, "IRET"},
    // ports
    {{0xEC}, "IN AL,DX"},
    {{0xE5, 0x60}, "IN AX,60"},
    {{0xE6, 0x20}, "OUT 20,AL"},
    {{0xEF}, "OUT DX,AX"},
    // strings
    {{0xA4}, "MOVSB"},
    {{0xA5}, "MOVSW"},
    {{0xA6}, "CMPSB"},
    {{0xA7}, "CMPSW"},
    {{0xAC}, "LODSB"},
    {{0xAB}, "STOSW"},
    {{0xAF}, "SCASW"},
    // flags and processor control
    {{0xF8}, "CLC"},
    {{0xF9}, "STC"},
    {{0xF5}, "CMC"},
    {{0xFA}, "CLI"},
    {{0xFB}, "STI"},
    {{0xFC}, "CLD"},
    {{0xFD}, "STD"},
    {{0x9C}, "PUSHF"},
    {{0x9D}, "POPF"},
    {{0x9E}, "SAHF"},
    {{0x9F}, "LAHF"},
    {{0xF4}, "HLT"},
    {{0x9B}, "WAIT"},
    {{0xDF, 0x2E, 0x10, 0x00}, "ESC 3D,[0010]"},
    {{0xD8, 0xC1}, "ESC 00,CX"},
    // later processors' rows only when asked for
    {{0x60}, "PUSHA", Cpu::I186},
    {{0x6A, 0xFE}, "PUSH -02", Cpu::I186},
    {{0x68, 0x34, 0x12}, "PUSH 1234", Cpu::I186},
    {{0xC1, 0xE0, 0x04}, "SHL AX,04", Cpu::I186},
    {{0x6B, 0xC3, 0x0A}, "IMUL AX,BX,+0A", Cpu::I186},
    {{0x69, 0xC0, 0x10, 0x01}, "IMUL AX,0110", Cpu::I186},
    {{0xC8, 0x08, 0x00, 0x01}, "ENTER 0008,01", Cpu::I186},
    {{0x0F, 0x01, 0xE0}, "SMSW AX", Cpu::I286},
    {{0x0F, 0x06}, "CLTS", Cpu::I286},
    // the 386 in real mode: doubleword operands (66h), 32-bit addresses (67h), the 0F forms
    {{0x66, 0xB8, 0x78, 0x56, 0x34, 0x12}, "MOV EAX,12345678", Cpu::I386},
    {{0x66, 0x01, 0xD8}, "ADD EAX,EBX", Cpu::I386},
    {{0x66, 0x83, 0xC1, 0xFF}, "ADD ECX,-01", Cpu::I386},
    {{0x66, 0x81, 0x07, 0x00, 0x00, 0x01, 0x00}, "ADD DWORD PTR [BX],00010000", Cpu::I386},
    {{0x66, 0xFF, 0x37}, "PUSH DWORD PTR [BX]", Cpu::I386},
    {{0x66, 0x89, 0x07}, "MOV [BX],EAX", Cpu::I386},
    {{0x66, 0xA1, 0x10, 0x00}, "MOV EAX,[0010]", Cpu::I386},
    {{0x67, 0x8B, 0x44, 0xB3, 0x10}, "MOV AX,[EBX+ESI*4+10]", Cpu::I386},
    {{0x67, 0x8B, 0x03}, "MOV AX,[EBX]", Cpu::I386},
    {{0x67, 0x8A, 0x45, 0xFC}, "MOV AL,[EBP-04]", Cpu::I386},
    {{0x67, 0x8B, 0x04, 0x24}, "MOV AX,[ESP]", Cpu::I386},
    {{0x67, 0x8B, 0x05, 0x00, 0x20, 0x00, 0x00}, "MOV AX,[00002000]", Cpu::I386},
    {{0x67, 0x8B, 0x04, 0x8D, 0x00, 0x01, 0x00, 0x00}, "MOV AX,[ECX*4+00000100]", Cpu::I386},
    {{0x67, 0x66, 0x8B, 0x80, 0x34, 0x12, 0x00, 0x00}, "MOV EAX,[EAX+00001234]", Cpu::I386},
    {{0x67, 0x66, 0x8D, 0x04, 0x40}, "LEA EAX,[EAX+EAX*2]", Cpu::I386},
    {{0x67, 0xC6, 0x00, 0x01}, "MOV BYTE PTR [EAX],01", Cpu::I386},
    {{0x0F, 0xB6, 0x04}, "MOVZX AX,BYTE PTR [SI]", Cpu::I386},
    {{0x66, 0x0F, 0xB6, 0x04}, "MOVZX EAX,BYTE PTR [SI]", Cpu::I386},
    {{0x66, 0x0F, 0xBF, 0xC3}, "MOVSX EAX,BX", Cpu::I386},
    {{0x0F, 0xA3, 0xC8}, "BT AX,CX", Cpu::I386},
    {{0x66, 0x0F, 0xBA, 0x2F, 0x1F}, "BTS DWORD PTR [BX],1F", Cpu::I386},
    {{0x0F, 0xBC, 0xC3}, "BSF AX,BX", Cpu::I386},
    {{0x66, 0x0F, 0xBD, 0xC3}, "BSR EAX,EBX", Cpu::I386},
    {{0x0F, 0x94, 0xC0}, "SETZ AL", Cpu::I386},
    {{0x0F, 0x9F, 0x07}, "SETG [BX]", Cpu::I386},
    // The processor ignores SETcc's reg field.
    {{0x0F, 0x95, 0xF9}, "SETNZ CL", Cpu::I386},
    {{0x0F, 0x92, 0x5E, 0x02}, "SETB [BP+02]", Cpu::I386},
    {{0x0F, 0x84, 0x00, 0x01}, "JZ 0204", Cpu::I386},
    {{0x0F, 0x8C, 0xFC, 0xFF}, "JL 0100", Cpu::I386},
    {{0x66, 0x0F, 0xA4, 0xD8, 0x04}, "SHLD EAX,EBX,04", Cpu::I386},
    {{0x0F, 0xAD, 0xD8}, "SHRD AX,BX,CL", Cpu::I386},
    {{0x66, 0x0F, 0xAF, 0xC3}, "IMUL EAX,EBX", Cpu::I386},
    {{0x66, 0x6B, 0xC3, 0x0A}, "IMUL EAX,EBX,+0A", Cpu::I386},
    {{0x66, 0x69, 0xC0, 0x00, 0x00, 0x01, 0x00}, "IMUL EAX,00010000", Cpu::I386},
    {{0x0F, 0xA0}, "PUSH FS", Cpu::I386},
    {{0x0F, 0xA9}, "POP GS", Cpu::I386},
    {{0x8E, 0xE0}, "MOV FS,AX", Cpu::I386},
    {{0x8C, 0xE8}, "MOV AX,GS", Cpu::I386},
    {{0x0F, 0xB4, 0x1E, 0x10, 0x00}, "LFS BX,[0010]", Cpu::I386},
    {{0x66, 0x0F, 0xB2, 0x27}, "LSS ESP,[BX]", Cpu::I386},
    {{0x66, 0x98}, "CWDE", Cpu::I386},
    {{0x66, 0x99}, "CDQ", Cpu::I386},
    {{0x66, 0x60}, "PUSHAD", Cpu::I386},
    {{0x66, 0x9D}, "POPFD", Cpu::I386},
    {{0x66, 0xA5}, "MOVSD", Cpu::I386},
    {{0x66, 0xAB}, "STOSD", Cpu::I386},
    {{0x66, 0xAD}, "LODSD", Cpu::I386},
    {{0x66, 0xA7}, "CMPSD", Cpu::I386},
    {{0x66, 0xAF}, "SCASD", Cpu::I386},
    {{0x67, 0xE3, 0x10}, "JECXZ 0113", Cpu::I386},
    {{0xE3, 0x10}, "JCXZ 0112", Cpu::I386},
    {{0x66, 0xF7, 0xE3}, "MUL EBX", Cpu::I386},
    {{0x66, 0xD1, 0xE0}, "SHL EAX,1", Cpu::I386},
    {{0x66, 0xC1, 0x27, 0x04}, "SHL DWORD PTR [BX],04", Cpu::I386},
    {{0x66, 0x87, 0xD9}, "XCHG EBX,ECX", Cpu::I386},
    {{0x66, 0x40}, "INC EAX", Cpu::I386},
    {{0x66, 0xE5, 0x60}, "IN EAX,60", Cpu::I386},
    {{0x0F, 0x20, 0xC0}, "MOV EAX,CR0", Cpu::I386},
    // a size prefix before a form it does not change, and before a segment override
    {{0x66, 0xA4}, "MOVSB", Cpu::I386},
    {{0x66, 0x26, 0x89, 0x07}, "ES: MOV [BX],EAX", Cpu::I386},
    // bytes that start no instruction
    {{0xFF, 0xFF}, "DB FF"},
    {{0x0F, 0x01, 0xE0}, "DB 0F"},
    {{0x60}, "DB 60"},
    {{0xC1, 0xE0, 0x04}, "DB C1"},
    {{0x8D, 0xC0}, "DB 8D"},
    {{0xC4, 0xC0}, "DB C4"},
    {{0x8E, 0xC8}, "DB 8E"},
    {{0x8C, 0xE0}, "DB 8C"},
    {{0xF6, 0xC8}, "DB F6"},
    {{0xD4, 0x10}, "DB D4"},
    {{0x82, 0xC0, 0x01}, "DB 82"},
    {{0x66, 0x40}, "DB 66", Cpu::I286},
    {{0x0F, 0xB6, 0x04}, "DB 0F", Cpu::I286},
    {{0x64, 0x8B, 0x07}, "DB 64", Cpu::I286},
    {{0x66, 0xE8, 0x00, 0x00}, "DB 66", Cpu::I386}, // a 32-bit near call: no row
    {{0x8E, 0xF0}, "DB 8E", Cpu::I386},             // no segment register 6
};

TEST(Decoder, ListsEachFamilyAndAddressingModeAsTheClassicDebugger) {
    for (const auto& c : kListing) {
        const Decoded d = decode_for_listing(fetch_from(c.bytes), 0x100, c.cpu);
        EXPECT_EQ(format_debug(d), c.text);
        const bool invalid = c.text.starts_with("DB ");
        EXPECT_EQ(d.length, invalid ? 1u : c.bytes.size()) << c.text;
        EXPECT_EQ(d.form == nullptr, invalid) << c.text;
    }
}

TEST(Decoder, OperandsCarryWhatTheEngineNeeds) {
    const std::vector<uint8_t> mov = {0x8B, 0x42, 0xFE}; // MOV AX,[BP+SI-02]
    Decoded d = decode(fetch_from(mov), 0);
    ASSERT_EQ(d.operand_count, 2);
    EXPECT_EQ(d.operands[0].kind, OperandKind::Register);
    EXPECT_EQ(d.operands[0].reg, Register::AX);
    const DecodedOperand& m = d.operands[1];
    EXPECT_EQ(m.kind, OperandKind::Memory);
    EXPECT_EQ(m.base, Register::BP);
    EXPECT_EQ(m.index, Register::SI);
    EXPECT_EQ(m.displacement, -2);
    EXPECT_EQ(m.size, 2);
    EXPECT_FALSE(m.direct);

    const std::vector<uint8_t> store = {0xC6, 0x06, 0x34, 0x12, 0x99}; // MOV BYTE PTR [1234],99
    d = decode(fetch_from(store), 0);
    EXPECT_TRUE(d.operands[0].direct);
    EXPECT_EQ(d.operands[0].displacement, 0x1234);
    EXPECT_EQ(d.operands[0].size, 1);
    EXPECT_EQ(d.operands[1].kind, OperandKind::Immediate);
    EXPECT_EQ(d.operands[1].value, 0x99u);

    // A sign-extended byte reads as the word value; a relative target wraps at 64 KiB.
    const std::vector<uint8_t> add = {0x83, 0xC3, 0xFE};
    EXPECT_EQ(decode(fetch_from(add), 0).operands[1].value, 0xFFFEu);
    const std::vector<uint8_t> jump = {0xEB, 0x10};
    d = decode(fetch_from(jump), 0xFFF0);
    EXPECT_EQ(d.operands[0].kind, OperandKind::Relative);
    EXPECT_EQ(d.operands[0].value, 0x0002u);

    const std::vector<uint8_t> far = {0xEA, 0x00, 0x01, 0x00, 0xF0};
    d = decode(fetch_from(far), 0);
    EXPECT_EQ(d.operands[0].kind, OperandKind::FarAddress);
    EXPECT_EQ(d.operands[0].value, 0x0100u);
    EXPECT_EQ(d.operands[0].far_segment, 0xF000);
}

TEST(Decoder, PrefixesFoldIntoTheInstructionOrStandAloneInListings) {
    struct Case {
        std::vector<uint8_t> bytes;
        std::string_view text;
        uint8_t length;
        Register segment;
        uint8_t rep;
        bool lock;
        std::string_view listing_first;
    } cases[] = {
        {{0x26, 0x8B, 0x07}, "ES: MOV AX,[BX]", 3, Register::ES, 0, false, "ES:"},
        {{0x2E, 0xFF, 0x27}, "CS: JMP [BX]", 3, Register::CS, 0, false, "CS:"},
        {{0x36, 0x8A, 0x46, 0x02}, "SS: MOV AL,[BP+02]", 4, Register::SS, 0, false, "SS:"},
        {{0xF3, 0xA4}, "REPZ MOVSB", 2, Register::None, 0xF3, false, "REPZ"},
        {{0xF2, 0xAE}, "REPNZ SCASB", 2, Register::None, 0xF2, false, "REPNZ"},
        {{0xF3, 0x3E, 0xA5}, "REPZ DS: MOVSW", 3, Register::DS, 0xF3, false, "REPZ"},
        {{0xF0, 0x86, 0x07}, "LOCK XCHG AL,[BX]", 3, Register::None, 0, true, "LOCK"},
    };
    for (const auto& c : cases) {
        const Decoded d = decode(fetch_from(c.bytes), 0x100);
        EXPECT_EQ(format_debug(d), c.text);
        EXPECT_EQ(d.length, c.length) << c.text;
        EXPECT_EQ(d.segment_override, c.segment) << c.text;
        EXPECT_EQ(d.rep, c.rep) << c.text;
        EXPECT_EQ(d.lock, c.lock) << c.text;

        const Decoded item = decode_for_listing(fetch_from(c.bytes), 0x100);
        EXPECT_EQ(format_debug(item), c.listing_first);
        EXPECT_EQ(item.length, 1);
        EXPECT_TRUE(item.valid());
    }
}

TEST(Decoder, ListingWalksAStreamItemByItem) {
    // As U walks memory: each item starts where the previous one ended.
    const std::vector<uint8_t> code = {0x26, 0x8B, 0x07, 0xF3, 0xA4, 0xFF, 0xFF, 0xEB, 0xF7};
    std::vector<std::string> lines;
    uint16_t ip = 0x100;
    for (std::size_t at = 0; at < code.size();) {
        const Decoded d = decode_for_listing(
            [&](uint32_t i) -> uint8_t { return at + i < code.size() ? code[at + i] : 0; }, ip);
        lines.push_back(format_debug(d));
        at += d.length;
        ip = static_cast<uint16_t>(ip + d.length);
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"ES:", "MOV AX,[BX]", "REPZ", "MOVSB", "DB FF",
                                               "DB FF", "JMP 0100"}));
}

TEST(Decoder, InvalidAndTruncatedInputNeverReadsPastSixteenBytes) {
    // A prefix before bytes that start no instruction: the first byte alone is listed.
    const std::vector<uint8_t> prefixed_garbage = {0x26, 0xFF, 0xFF};
    Decoded d = decode(fetch_from(prefixed_garbage), 0);
    EXPECT_FALSE(d.valid());
    EXPECT_EQ(d.length, 1);
    EXPECT_EQ(format_debug(d), "DB 26");

    // Only prefixes: the decoder gives up at the 16-byte limit and never asks beyond it.
    uint32_t highest = 0;
    const ByteFetch prefixes_only = [&highest](uint32_t i) -> uint8_t {
        highest = std::max(highest, i);
        return 0x26;
    };
    d = decode(prefixes_only, 0);
    EXPECT_FALSE(d.valid());
    EXPECT_EQ(d.length, 1);
    EXPECT_LT(highest, 16u);

    // Input that runs out reads as zeros: MOV AX with its immediate missing still decodes.
    const std::vector<uint8_t> cut = {0xB8};
    d = decode(fetch_from(cut), 0);
    EXPECT_EQ(format_debug(d), "MOV AX,0000");
    EXPECT_EQ(d.length, 3);

    // Only the bytes the instruction needs are fetched (a listing at the end of memory).
    std::set<uint32_t> asked;
    const ByteFetch counting = [&asked](uint32_t i) -> uint8_t {
        asked.insert(i);
        return i == 0 ? 0x90 : 0xFF;
    };
    decode(counting, 0);
    EXPECT_EQ(asked, (std::set<uint32_t>{0}));
}

// Round trip: every decodable row encoded by the encoder, then decoded.

Operand memory(Register base, Register index, int64_t disp) {
    Operand o;
    o.kind = OperandKind::Memory;
    o.base = base;
    o.index = index;
    o.value = disp;
    return o;
}

Operand scaled(Operand o, uint8_t scale) {
    o.scale = scale;
    return o;
}

Operand sized(Operand o, int size) {
    o.size = size;
    return o;
}

Operand relative(int64_t target) {
    Operand o;
    o.kind = OperandKind::Relative;
    o.value = target;
    return o;
}

Operand far_address(uint16_t segment, uint16_t offset) {
    Operand o;
    o.kind = OperandKind::FarAddress;
    o.value = offset;
    o.far_segment = segment;
    return o;
}

const std::vector<Operand>& memory_samples() {
    static const std::vector<Operand> samples = {
        memory(Register::BX, Register::SI, 0),
        memory(Register::BP, Register::None, -2),
        memory(Register::None, Register::None, 0x1234),
        memory(Register::BX, Register::None, 0x1234),
        memory(Register::None, Register::DI, 0x7F),
        memory(Register::BP, Register::DI, -0x80),
    };
    return samples;
}

// 386 addresses: base and scaled index, ESP and EBP bases, an index without base, disp32.
const std::vector<Operand>& memory_samples_386() {
    using R = Register;
    static const std::vector<Operand> samples = {
        scaled(memory(R::EBX, R::ESI, 0x10), 4),
        memory(R::EBP, R::None, -4),
        memory(R::ESP, R::None, 8),
        scaled(memory(R::None, R::ECX, 0x100), 2),
        memory(R::EAX, R::None, 0x12345),
        memory(R::EDI, R::EBP, 0),
    };
    return samples;
}

std::vector<Operand> registers(std::initializer_list<Register> list) {
    std::vector<Operand> out;
    for (Register r : list)
        out.push_back(Operand::reg_op(r));
    return out;
}

std::vector<Operand> with_size(std::vector<Operand> ops, int size) {
    for (auto& o : ops)
        if (o.kind == OperandKind::Memory)
            o.size = size;
    return ops;
}

std::vector<Operand> join(std::vector<Operand> a, const std::vector<Operand>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Sample operands for a pattern; position k of an instruction takes sample k modulo the count.
std::vector<Operand> samples_of(const InstructionForm& form, Pattern p) {
    using R = Register;
    const auto reg8 = registers({R::AL, R::BH, R::CL, R::DH});
    const auto reg16 = registers({R::AX, R::DI, R::SP, R::CX});
    const auto reg32 = registers({R::EAX, R::EDI, R::ESP, R::ECX});
    switch (p) {
    case Pattern::Reg32:
        return reg32;
    case Pattern::Rm32:
        return join(join(reg32, with_size(memory_samples(), 4)),
                    with_size(memory_samples_386(), 4));
    case Pattern::Mem64:
        return with_size(memory_samples_386(), 8);
    case Pattern::Moffs32:
        return {sized(memory(R::None, R::None, 0x20), 4)};
    case Pattern::Imm32:
        return {Operand::imm(0x12345678), Operand::imm(5), Operand::imm(0xFFFFFFFF)};
    case Pattern::SImm8D:
        return {Operand::imm(5), Operand::imm(-3), Operand::imm(0x7F)};
    case Pattern::Eax:
        return registers({R::EAX});
    case Pattern::Fs:
        return registers({R::FS});
    case Pattern::Gs:
        return registers({R::GS});
    case Pattern::CReg:
        return registers({R::CR0, R::CR2, R::CR3});
    case Pattern::DReg:
        return registers({R::DR0, R::DR3, R::DR6, R::DR7});
    case Pattern::Reg8:
        return reg8;
    case Pattern::Reg16:
        return reg16;
    case Pattern::SReg:
        return registers({R::ES, R::CS, R::SS, R::DS});
    case Pattern::SRegNoCs:
        return registers({R::ES, R::SS, R::DS});
    case Pattern::Rm8:
        if (form.cpu == Cpu::I386)
            return join(join(reg8, with_size(memory_samples(), 1)),
                        with_size(memory_samples_386(), 1));
        return join(reg8, with_size(memory_samples(), 1));
    case Pattern::Rm16:
        if (form.cpu == Cpu::I386)
            return join(join(reg16, with_size(memory_samples(), 2)),
                        with_size(memory_samples_386(), 2));
        return join(reg16, with_size(memory_samples(), 2));
    case Pattern::Mem:
        if (form.cpu == Cpu::I386)
            return join(memory_samples(), memory_samples_386());
        return memory_samples();
    case Pattern::Mem8:
        return with_size(memory_samples(), 1);
    case Pattern::Mem16:
        return with_size(memory_samples(), 2);
    case Pattern::Mem32:
        return with_size(memory_samples(), 4);
    case Pattern::Moffs8:
        return {sized(memory(R::None, R::None, 0x10), 1)};
    case Pattern::Moffs16:
        return {sized(memory(R::None, R::None, 0xFFFE), 2)};
    case Pattern::Imm8:
        if (form.layout.modrm == ModrmKind::Esc) // six bits: opcode and ModRM reg field
            return {Operand::imm(0x00), Operand::imm(0x3D), Operand::imm(0x3F)};
        return {Operand::imm(0x05), Operand::imm(0x80), Operand::imm(0xFF)};
    case Pattern::Imm16:
        return {Operand::imm(0x1234), Operand::imm(0x0005), Operand::imm(0xFFFF)};
    case Pattern::SImm8:
        return {Operand::imm(5), Operand::imm(-3), Operand::imm(0x7F)};
    case Pattern::One:
        return {Operand::imm(1)};
    case Pattern::Three:
        return {Operand::imm(3)};
    case Pattern::Al:
        return registers({R::AL});
    case Pattern::Ax:
        return registers({R::AX});
    case Pattern::Cl:
        return registers({R::CL});
    case Pattern::Dx:
        return registers({R::DX});
    case Pattern::Rel8:
        return {relative(0x110), relative(0xF0)};
    case Pattern::Rel16:
        return {relative(0x2000), relative(0x0050)};
    case Pattern::FarPtr:
        return {far_address(0x1234, 0x5678)};
    default:
        return {};
    }
}

Operand to_operand(const DecodedOperand& d) {
    Operand o;
    o.kind = d.kind;
    o.reg = d.reg;
    switch (d.kind) {
    case OperandKind::Memory:
        o.size = d.size;
        o.base = d.base;
        o.index = d.index;
        o.scale = d.scale;
        o.value = d.displacement;
        break;
    case OperandKind::FarAddress:
        o.far_segment = d.far_segment;
        o.value = d.value;
        break;
    case OperandKind::Immediate:
    case OperandKind::Relative:
        o.value = d.value;
        break;
    default:
        break;
    }
    return o;
}

// What the two sides of the round trip must agree on, values reduced to their field width
// (a word, or a doubleword for the 386's immediates and addresses).
std::string describe(const Operand& o, bool doubleword = false) {
    const uint32_t word =
        doubleword ? static_cast<uint32_t>(o.value) : static_cast<uint16_t>(o.value);
    switch (o.kind) {
    case OperandKind::Register:
        return std::string(register_name(o.reg));
    case OperandKind::Memory:
        return "[" + std::string(register_name(o.base)) + "+" +
               std::string(register_name(o.index)) +
               (o.scale > 1 ? "*" + std::to_string(o.scale) : "") + "+" + std::to_string(word) +
               "]";
    case OperandKind::Immediate:
        return "#" + std::to_string(word);
    case OperandKind::Relative:
        return "->" + std::to_string(word);
    case OperandKind::FarAddress:
        return std::to_string(o.far_segment) + ":" + std::to_string(word);
    case OperandKind::None:
        break;
    }
    return {};
}

std::string bytes_text(const Encoded& e) {
    std::string s;
    for (uint8_t b : e.span())
        s += std::to_string(b) + " ";
    return s;
}

// REP and LOCK rows are prefixes; the prefix test covers them.
bool is_prefix(const InstructionForm& form) {
    return form.mnemonic.starts_with("REP") || form.mnemonic == "LOCK";
}

// Encodes every row of one processor's level with sample operands, decodes the bytes and
// checks that they decode to the same operands and assemble again to the same bytes. Adds the
// rows reached to encoded_rows and the instructions with a 32-bit address to address32_rows.
void round_trip_rows(Cpu cpu, std::set<const InstructionForm*>& encoded_rows,
                     std::set<const InstructionForm*>* address32_rows = nullptr) {
    constexpr uint16_t kAddress = 0x100;
    EncodeOptions options;
    options.cpu = cpu;
    options.address = kAddress;
    for (const auto& form : instruction_table()) {
        if (form.cpu != cpu || is_prefix(form))
            continue;
        const int count = operand_count(form);
        std::array<std::vector<Operand>, 3> pools;
        std::size_t rounds = 1;
        for (int i = 0; i < count; ++i) {
            pools[static_cast<std::size_t>(i)] =
                samples_of(form, form.operands[static_cast<std::size_t>(i)]);
            rounds = std::max(rounds, pools[static_cast<std::size_t>(i)].size());
        }
        for (std::size_t round = 0; round < rounds; ++round) {
            std::vector<Operand> ops;
            for (int i = 0; i < count; ++i) {
                const auto& pool = pools[static_cast<std::size_t>(i)];
                if (!pool.empty())
                    ops.push_back(pool[(round + static_cast<std::size_t>(i)) % pool.size()]);
            }
            if (static_cast<int>(ops.size()) != count)
                continue;
            const Encoded e = encode(form.mnemonic, ops, options);
            if (!e.ok())
                continue;
            encoded_rows.insert(e.form);
            const std::string where = std::string(form.mnemonic) + " " + bytes_text(e);
            const std::vector<uint8_t> bytes(e.span().begin(), e.span().end());
            const Decoded d = decode(fetch_from(bytes), kAddress, cpu);
            ASSERT_TRUE(d.valid()) << where;
            EXPECT_EQ(d.length, e.length) << where;
            std::vector<Operand> back;
            for (int i = 0; i < d.operand_count; ++i)
                back.push_back(to_operand(d.operands[static_cast<std::size_t>(i)]));
            if (address32_rows && d.address_size32)
                address32_rows->insert(d.form);
            if (d.form == e.form) {
                for (int i = 0; i < count; ++i)
                    EXPECT_EQ(describe(back[static_cast<std::size_t>(i)], cpu == Cpu::I386),
                              describe(ops[static_cast<std::size_t>(i)], cpu == Cpu::I386))
                        << where;
            }
            // Whatever spelling the listing prefers (NOP for XCHG AX,AX, JZ for JE, a row of
            // the same encoding with the operands swapped), assembling it gives the same bytes.
            const Encoded again = encode(d.mnemonic, back, options);
            ASSERT_TRUE(again.ok()) << where << format_debug(d);
            EXPECT_EQ(bytes_text(again), bytes_text(e)) << where << format_debug(d);
        }
    }
}

TEST(Decoder, EveryRowRoundTripsThroughTheEncoder) {
    std::set<const InstructionForm*> encoded_rows;
    for (const Cpu cpu : {Cpu::I8086, Cpu::I186, Cpu::I286})
        round_trip_rows(cpu, encoded_rows);
    // Every decodable row was reached by some sample (the listing spelling may differ).
    for (const auto& form : instruction_table()) {
        if (form.cpu == Cpu::I386 || is_prefix(form))
            continue;
        EXPECT_TRUE(encoded_rows.count(&form)) << form.mnemonic << " " << form.encoding;
    }
}

TEST(Decoder, Every386RowRoundTripsThroughTheEncoder) {
    std::set<const InstructionForm*> encoded_rows, address32_rows;
    round_trip_rows(Cpu::I386, encoded_rows, &address32_rows);
    // The 32-bit addresses went through rows of every operand size.
    for (const std::string_view mnemonic : {"MOVZX", "ADD", "BT", "PUSH", "LEA"})
        EXPECT_TRUE(std::any_of(address32_rows.begin(), address32_rows.end(),
                                [&](const InstructionForm* f) { return f->mnemonic == mnemonic; }))
            << mnemonic;
    for (const auto& form : instruction_table()) {
        if (form.cpu == Cpu::I386) {
            EXPECT_TRUE(encoded_rows.count(&form)) << form.mnemonic << " " << form.encoding;
        }
    }
}

} // namespace
} // namespace velkor::x86
