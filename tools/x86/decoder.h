// Decodes one instruction from any source of bytes (memory for the debugger's U command, the
// prefetch of the execution engine) by matching the instruction table's rows, and prints it the
// way the classic DOS debugger lists code. Rows of a later processor are matched only when the cpu
// argument allows them; at Cpu::I386 the operand- and address-size prefixes (66h, 67h), the FS
// and GS overrides (64h, 65h) and 32-bit ModRM addressing with SIB are read as well.
#pragma once

#include "x86/encoder.h"
#include "x86/instruction_table.h"
#include "x86/registers.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace velkor::x86 {

struct DecodedOperand {
    OperandKind kind = OperandKind::None;
    Register reg = Register::None;   // Register
    int size = 0;                    // operand size in bytes (1, 2, 4 for m32 pointers; 0 for LEA)
    Register base = Register::None;  // Memory: BX/BP or None; EAX..EDI when address32
    Register index = Register::None; // Memory: SI/DI or None; EAX..EDI but ESP when address32
    int32_t displacement = 0;        // Memory: signed displacement or direct address
    uint8_t displacement_size = 0;   // Memory: 0, 1 (disp8), 2 (disp16) or 4 (disp32)
    bool direct = false;             // Memory: [disp] with no base/index
    bool address32 = false;          // Memory: a 32-bit address (prefix 67h), index * scale
    uint8_t scale = 1;               // Memory: 1, 2, 4 or 8 (address32 only)
    // Immediate value (a sign-extended byte already extended to the operand size); Relative: the
    // target offset; FarAddress: the offset.
    uint32_t value = 0;
    uint16_t far_segment = 0; // FarAddress segment

    bool operator==(const DecodedOperand&) const = default;
};

struct Decoded {
    const InstructionForm* form = nullptr; // the table row; nullptr = no valid instruction
    std::string_view mnemonic;             // as the table spells it; "ES:" etc. for a prefix item
    uint8_t length = 0; // bytes consumed, prefixes included (>= 1 even when invalid)
    Register segment_override = Register::None;
    uint8_t rep = 0; // 0, 0xF2 (REPNZ) or 0xF3 (REP/REPZ)
    bool lock = false;
    bool operand_size32 = false; // the row is a doubleword form (prefix 66h, the table's o32)
    bool address_size32 = false; // prefix 67h: 32-bit addresses, ECX/ESI/EDI for strings, LOOP
    int operand_count = 0;
    std::array<DecodedOperand, 3> operands{};
    uint8_t first_byte = 0; // what an invalid item shows after DB

    // False only for bytes that start no instruction (listed as "DB xx"). A segment prefix item
    // of decode_for_listing() is valid but has no table row.
    bool valid() const { return !mnemonic.empty(); }
};

using ByteFetch = std::function<uint8_t(uint32_t)>;

// fetch(i) returns the byte at offset i from the instruction's first byte; it is never asked
// for i >= 16 and only for the bytes the instruction needs. ip is the offset of the first byte
// (for relative targets). Prefixes are consumed into segment_override, rep and lock.
Decoded decode(const ByteFetch& fetch, uint16_t ip, Cpu cpu = Cpu::I8086);

// As the debugger lists code: a prefix byte is an item of its own (mnemonic "ES:", "FS:",
// "REPZ", "LOCK"), one byte long. The size prefixes 66h and 67h belong to the instruction they
// introduce: from one of them on, the whole instruction is one item, as decode() reads it.
Decoded decode_for_listing(const ByteFetch& fetch, uint16_t ip, Cpu cpu = Cpu::I8086);

// The classic listing spelling: upper case, hex without suffix ("MOV AX,1234",
// "MOV AL,[BX+SI+05]", "MOV WORD PTR [0010],0001", "JMP 0110", "DB FF"; the 386 forms as
// "MOV EAX,12345678", "MOV AX,[EBX+ESI*4+10]", "MOVZX EAX,BYTE PTR [SI]"). Prefixes consumed by
// decode() are written in front ("REPZ MOVSB", "ES: MOV AX,[BX]").
std::string format_debug(const Decoded& d);

} // namespace velkor::x86
