// Cpu8086::step(): decode at CS:IP through the shared decoder, advance IP past the instruction,
// then run the handler its mnemonic is registered under. What a step is, for the debugger's T, P
// and G: one instruction with its prefixes; a REP string instruction to its end; INT n enters the
// handler (or the hook performs the service) and stops there; CALL stops at the target.
// With TF set before the instruction, INT 1 follows it, as on the 8086. An instruction with a
// 32-bit address is checked before it runs: an offset beyond the segment changes nothing and
// ends the step with StepResult::AddressFault.
#include "x86/cpu/execute.h"

#include <algorithm>
#include <vector>

namespace velkor::x86 {

namespace exec {

namespace {

// The byte that names a row's operation: the first of its opcode after the 0F escape and an
// address-size byte written into the row (a4 -> A4, o32 0f 8f rw -> 8F, 67 e3 rb -> E3).
uint8_t operation_byte(const EncodingLayout& layout) {
    const std::span<const uint8_t> bytes = layout.opcode_bytes();
    std::size_t i = 0;
    while (i + 1 < bytes.size() && (bytes[i] == 0x0F || bytes[i] == 0x67))
        ++i;
    return bytes[i];
}

// The size of a row's first operand, which the ALU's rows all have: 1, 2 or 4 bytes.
std::size_t size_index(const InstructionForm& row) {
    switch (row.operands[0]) {
    case Pattern::Reg8:
    case Pattern::Rm8:
    case Pattern::Al:
        return 0;
    case Pattern::Reg32:
    case Pattern::Rm32:
    case Pattern::Eax:
        return 2;
    default:
        return 1;
    }
}

// MOV to and from control and debug registers is protected-mode business: no handler, so the
// machine reports it as an instruction it does not run.
bool names_system_register(const InstructionForm& row) {
    return std::any_of(row.operands.begin(), row.operands.end(),
                       [](Pattern p) { return p == Pattern::CReg || p == Pattern::DReg; });
}

} // namespace

const RowExecution& row_of(const InstructionForm& form) {
    static const std::vector<RowExecution> rows = [] {
        HandlerMap map;
        SizedHandlerMap sized;
        add_arithmetic(sized);
        add_muldiv(map);
        add_bcd(map);
        add_string(map);
        add_stack(map);
        add_interrupt(map);
        add_control(map);
        add_transfer(map);
        add_bits(map);
        std::vector<RowExecution> by_row;
        for (const InstructionForm& row : instruction_table()) {
            RowExecution execution;
            const auto it = map.find(row.mnemonic);
            if (it != map.end() && !names_system_register(row))
                execution.handler = it->second;
            if (const auto by_size = sized.find(row.mnemonic); by_size != sized.end())
                execution.handler = by_size->second[size_index(row)];
            execution.opcode = operation_byte(row.layout);
            by_row.push_back(execution);
        }
        return by_row;
    }();
    return rows[static_cast<std::size_t>(&form - instruction_table().data())];
}

} // namespace exec

// An instruction that wraps at the end of its segment is decoded at every step.
const Cpu8086::CachedDecode& Cpu8086::decode_into_cache(uint16_t cs, uint16_t ip) {
    if (decode_cache_.empty())
        decode_cache_.resize(kDecodeCacheSize);
    const uint32_t first = Memory::linear(cs, ip);
    CachedDecode& entry = decode_cache_[(first ^ (first >> 10)) % kDecodeCacheSize];
    entry.used = false;
    uint8_t fetched = 0;
    entry.decoded = decode(
        [&](uint32_t i) {
            const uint8_t b = memory.read8(cs, static_cast<uint16_t>(ip + i));
            entry.bytes[i] = b;
            fetched = std::max(fetched, static_cast<uint8_t>(i + 1));
            return b;
        },
        ip, level);
    entry.fetched = fetched;
    entry.level = level;
    // The bytes as memory holds them, little-endian, for one 8-byte comparison per step.
    entry.first_bytes = entry.first_mask = 0;
    for (unsigned i = 0; i < std::min<unsigned>(fetched, 8); ++i) {
        entry.first_bytes |= uint64_t(entry.bytes[i]) << (8 * i);
        entry.first_mask |= uint64_t(0xFF) << (8 * i);
    }
    entry.cs = cs;
    entry.ip = ip;
    entry.used = entry.decoded.form != nullptr;
    if (entry.used) {
        const exec::RowExecution& row = exec::row_of(*entry.decoded.form);
        entry.handler = row.handler;
        entry.opcode = row.opcode;
        // LEA computes the offset without reaching memory.
        const auto& ops = entry.decoded.operands;
        entry.checks_address = entry.decoded.address_size32 && entry.decoded.mnemonic != "LEA" &&
                               std::any_of(ops.begin(), ops.end(), [](const DecodedOperand& op) {
                                   return op.kind == OperandKind::Memory && op.address32;
                               });
    }
    return entry;
}

StepResult Cpu8086::step() {
    stop_requested_ = false;
    const uint16_t start = regs.ip;
    const bool trap = flag_set(flag::TF);
    const CachedDecode& entry = decode_at(regs.cs, start);
    const Decoded& decoded = entry.decoded;
    StepResult result = StepResult::Ok;
    if (decoded.form == nullptr) {
        const auto executed = exec::execute_8086_only(*this, start);
        if (!executed)
            return StepResult::InvalidOpcode;
        result = *executed;
    } else {
        if (!entry.handler)
            return StepResult::InvalidOpcode;
        if (entry.checks_address) {
            if (const auto beyond = exec::offset_beyond_segment(regs, decoded)) {
                fault_offset_ = *beyond;
                return StepResult::AddressFault;
            }
        }
        regs.ip = static_cast<uint16_t>(start + decoded.length);
        result = entry.handler(*this, exec::Instruction{decoded, start, entry.opcode});
    }
    if (result == StepResult::Ok && trap)
        interrupt(1);
    if (stop_requested_) {
        stop_requested_ = false;
        return StepResult::Stopped;
    }
    return result;
}

} // namespace velkor::x86
