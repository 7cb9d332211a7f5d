// The x86 execution engine (8086 to 386 in real mode): the register file, the 1 MiB memory and
// the CPU that executes one decoded instruction per step(). Services (DOS, BIOS, ports) come in
// through the hooks; without hooks the CPU behaves like a bare 8086 whose interrupt vectors live at
// 0000:0000. Use: fill memory and regs, set the hooks, then call step() until it returns something
// other than StepResult::Ok.
#pragma once

#include "x86/decoder.h"
#include "x86/registers.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace velkor::x86 {

namespace exec {
struct Instruction;
}

// FLAGS bits.
namespace flag {
constexpr uint16_t CF = 0x0001;
constexpr uint16_t PF = 0x0004;
constexpr uint16_t AF = 0x0010;
constexpr uint16_t ZF = 0x0040;
constexpr uint16_t SF = 0x0080;
constexpr uint16_t TF = 0x0100;
constexpr uint16_t IF = 0x0200;
constexpr uint16_t DF = 0x0400;
constexpr uint16_t OF = 0x0800;
constexpr uint16_t Reserved1 = 0x0002; // always 1
// The 8086 has no bits 12-15: they read as 1 whenever FLAGS reaches memory (PUSHF, INT).
constexpr uint16_t Upper8086 = 0xF000;
// IOPL (12-13) and NT (14): the 286 in real mode keeps them 0, the 386 lets POPF set them.
constexpr uint16_t IoplNt = 0x7000;
constexpr uint16_t Arithmetic = CF | PF | AF | ZF | SF | OF;
// The bits POPF, IRET and SAHF can change on the 8086.
constexpr uint16_t Writable = Arithmetic | TF | IF | DF;
} // namespace flag

struct Registers {
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0, sp = 0, bp = 0, si = 0, di = 0;
    uint16_t es = 0, cs = 0, ss = 0, ds = 0, ip = 0;
    uint16_t flags = flag::Reserved1;
    // The 386's additions. EAX..EDI are the words above kept with their upper halves here, by
    // register code (EAX 0 ... EDI 7), so that 8086 code reads and writes the words as it did.
    // EFLAGS has nothing above bit 15 that real-mode code can set (VM and RF stay 0).
    uint16_t fs = 0, gs = 0;
    std::array<uint16_t, 8> upper{};

    bool operator==(const Registers&) const = default;
};

namespace detail {

// Where each register up to Register::None lives: its word in the register file and, for a
// byte register, which half.
struct RegisterSlot {
    uint16_t Registers::*word = nullptr;
    uint8_t shift = 0;
    uint16_t mask = 0; // 0: no such register
};

// The word registers by code: AX CX DX BX SP BP SI DI.
inline constexpr uint16_t Registers::*kGeneralWords[8] = {
    &Registers::ax, &Registers::cx, &Registers::dx, &Registers::bx,
    &Registers::sp, &Registers::bp, &Registers::si, &Registers::di};

inline constexpr auto kRegisterSlots = [] {
    std::array<RegisterSlot, static_cast<std::size_t>(Register::GS) + 1> slots{};
    for (std::size_t code = 0; code < 4; ++code) {
        slots[static_cast<std::size_t>(Register::AL) + code] = {kGeneralWords[code], 0, 0xFF};
        slots[static_cast<std::size_t>(Register::AH) + code] = {kGeneralWords[code], 8, 0xFF};
    }
    for (std::size_t code = 0; code < 8; ++code)
        slots[static_cast<std::size_t>(Register::AX) + code] = {kGeneralWords[code], 0, 0xFFFF};
    slots[static_cast<std::size_t>(Register::ES)] = {&Registers::es, 0, 0xFFFF};
    slots[static_cast<std::size_t>(Register::CS)] = {&Registers::cs, 0, 0xFFFF};
    slots[static_cast<std::size_t>(Register::SS)] = {&Registers::ss, 0, 0xFFFF};
    slots[static_cast<std::size_t>(Register::DS)] = {&Registers::ds, 0, 0xFFFF};
    slots[static_cast<std::size_t>(Register::FS)] = {&Registers::fs, 0, 0xFFFF};
    slots[static_cast<std::size_t>(Register::GS)] = {&Registers::gs, 0, 0xFFFF};
    return slots;
}();

inline const RegisterSlot& slot_of(Register r) {
    const auto i = static_cast<std::size_t>(r);
    return kRegisterSlots[i < kRegisterSlots.size() ? i : static_cast<std::size_t>(Register::None)];
}

// EAX..EDI -> 0..7; 8 or more for any other register.
inline unsigned dword_code(Register r) {
    return static_cast<unsigned>(r) - static_cast<unsigned>(Register::EAX);
}

} // namespace detail

// Any register of the 16-bit register set by name: byte halves, words and segment registers
// including FS and GS (not IP or FLAGS); other registers read as 0 and ignore writes.
inline uint16_t get_register(const Registers& regs, Register r) {
    const detail::RegisterSlot& slot = detail::slot_of(r);
    if (slot.mask == 0)
        return 0;
    return static_cast<uint16_t>((regs.*slot.word >> slot.shift) & slot.mask);
}

inline void set_register(Registers& regs, Register r, uint16_t value) {
    const detail::RegisterSlot& slot = detail::slot_of(r);
    if (slot.mask == 0)
        return;
    uint16_t& word = regs.*slot.word;
    word = static_cast<uint16_t>((word & ~(slot.mask << slot.shift)) |
                                 ((value & slot.mask) << slot.shift));
}

// Any register including the doubleword ones (EAX..EDI); the others as get_register.
inline uint32_t get_register32(const Registers& regs, Register r) {
    const unsigned code = detail::dword_code(r);
    if (code < 8)
        return regs.*detail::kGeneralWords[code] | uint32_t{regs.upper[code]} << 16;
    return get_register(regs, r);
}

inline void set_register32(Registers& regs, Register r, uint32_t value) {
    const unsigned code = detail::dword_code(r);
    if (code < 8) {
        regs.*detail::kGeneralWords[code] = static_cast<uint16_t>(value);
        regs.upper[code] = static_cast<uint16_t>(value >> 16);
        return;
    }
    set_register(regs, r, static_cast<uint16_t>(value));
}

// The 8086 address space. Addresses wrap at 1 MiB (the 8086 has 20 address lines), and a word
// access at offset FFFF wraps to offset 0 of the same segment.
class Memory {
public:
    static constexpr uint32_t kSize = 0x100000;

    Memory(); // zero-filled
    uint8_t read8(uint32_t linear) const { return bytes_[linear & (kSize - 1)]; }
    void write8(uint32_t linear, uint8_t v) { bytes_[linear & (kSize - 1)] = v; }
    uint8_t read8(uint16_t seg, uint16_t off) const { return read8(linear(seg, off)); }
    void write8(uint16_t seg, uint16_t off, uint8_t v) { write8(linear(seg, off), v); }
    uint16_t read16(uint16_t seg, uint16_t off) const {
        return static_cast<uint16_t>(read8(seg, off) |
                                     (read8(seg, static_cast<uint16_t>(off + 1)) << 8));
    }
    void write16(uint16_t seg, uint16_t off, uint16_t v) {
        write8(seg, off, static_cast<uint8_t>(v));
        write8(seg, static_cast<uint16_t>(off + 1), static_cast<uint8_t>(v >> 8));
    }
    uint32_t read32(uint16_t seg, uint16_t off) const {
        return read16(seg, off) | uint32_t{read16(seg, static_cast<uint16_t>(off + 2))} << 16;
    }
    void write32(uint16_t seg, uint16_t off, uint32_t v) {
        write16(seg, off, static_cast<uint16_t>(v));
        write16(seg, static_cast<uint16_t>(off + 2), static_cast<uint16_t>(v >> 16));
    }
    // The bytes themselves, kSize of them, for readers that compare or copy runs.
    const uint8_t* data() const { return bytes_.data(); }
    static uint32_t linear(uint16_t seg, uint16_t off) {
        return ((uint32_t(seg) << 4) + off) & 0xFFFFF;
    }
    bool operator==(const Memory&) const = default;

private:
    std::vector<uint8_t> bytes_;
};

enum class StepResult : uint8_t {
    Ok,
    Halted,        // HLT executed; IP is past it
    InvalidOpcode, // no 8086 instruction at CS:IP; nothing changed
    Stopped,       // a hook called request_stop() during the step
    // A 32-bit offset beyond the 64 KiB of a real-mode segment (where the 386 raises a fault
    // DOS leaves unhandled); IP is at the instruction, fault_offset() says which offset.
    AddressFault,
};

// Named Cpu8086 because x86::Cpu already names the processor levels of the instruction table.
class Cpu8086 {
public:
    explicit Cpu8086(Memory& memory_) : memory(memory_) {}

    Registers regs;
    Memory& memory;
    // The processor whose instructions run: the 8086 (with its own quirks) or the 186/286 with
    // their real-mode additions (PUSH imm, PUSHA/POPA, IMUL reg,r/m,imm, shifts by imm8 with the
    // count masked to 5 bits, ENTER/LEAVE, BOUND, INS/OUTS; the 286 pushes SP as it was before
    // PUSH SP), or the 386 in real mode (operand- and address-size prefixes, 32-bit registers
    // and addresses, FS/GS and the 0F forms). Opcodes of a later processor are invalid.
    Cpu level = Cpu::I8086;
    // INT n, INT 3, INTO and the CPU's own divide error (INT 0) ask this first; true means the
    // service was performed natively and execution continues after the INT instruction; false
    // means the CPU enters the handler through the vector table at 0000:n*4.
    std::function<bool(Cpu8086&, uint8_t vector)> on_interrupt;
    std::function<uint16_t(uint16_t port, int size)> on_in;              // default: all ones
    std::function<void(uint16_t port, uint16_t value, int size)> on_out; // default: ignored

    // Exactly one instruction, prefixes included; a REP string instruction runs to completion.
    StepResult step();
    bool halted = false;

    // A hook calls this to end the current step with StepResult::Stopped (e.g. program exit).
    void request_stop() { stop_requested_ = true; }

    bool flag_set(uint16_t bit) const { return (regs.flags & bit) != 0; }
    void set_flag(uint16_t bit, bool on) {
        regs.flags = static_cast<uint16_t>(on ? regs.flags | bit : regs.flags & ~bit);
    }
    // Replaces the bits of mask with those of value.
    void set_flags(uint16_t mask, uint16_t value) {
        regs.flags = static_cast<uint16_t>((regs.flags & ~mask) | (value & mask));
    }

    void push(uint16_t value);
    uint16_t pop();
    // A doubleword: the low word at the lower address.
    void push32(uint32_t value);
    uint32_t pop32();
    // FLAGS as PUSHF and interrupt entry store them, and as POPF and IRET load them: bits 12-15
    // read as ones on the 8086 and 186, as zeros on the 286 in real mode; the 386 keeps IOPL and
    // NT as POPF set them (the test by which programs tell the processors apart).
    uint16_t flags_image() const {
        return static_cast<uint16_t>(regs.flags | flag::Reserved1 |
                                     (level < Cpu::I286 ? flag::Upper8086 : 0));
    }
    void load_flags_image(uint16_t image) {
        const uint16_t writable =
            level == Cpu::I386 ? flag::Writable | flag::IoplNt : flag::Writable;
        regs.flags = static_cast<uint16_t>((image & writable) | flag::Reserved1);
    }
    // A handler's report of a 32-bit offset beyond the segment: IP goes back to the instruction.
    StepResult address_fault(uint32_t offset, uint16_t instruction_ip) {
        fault_offset_ = offset;
        regs.ip = instruction_ip;
        return StepResult::AddressFault;
    }
    uint32_t fault_offset() const { return fault_offset_; }
    // Delivers interrupt vector: the hook first, else FLAGS, CS, IP pushed, IF and TF cleared and
    // CS:IP loaded from the vector table. IP must already point where execution resumes.
    void interrupt(uint8_t vector);

private:
    // Decoded instructions by CS:IP, so that a loop decodes its body once. An entry keeps every
    // byte the decoder looked at and is used only while memory still holds them: code that
    // rewrites itself is decoded again.
    struct CachedDecode {
        bool used = false;
        uint8_t fetched = 0; // bytes the decoder read, from CS:IP on
        uint16_t cs = 0, ip = 0;
        Cpu level = Cpu::I8086;
        uint8_t opcode = 0; // the first byte of the row's encoding
        std::array<uint8_t, 16> bytes{};
        uint64_t first_bytes = 0, first_mask = 0; // the first 8 of bytes, those fetched
        Decoded decoded;
        StepResult (*handler)(Cpu8086&, const exec::Instruction&) = nullptr;
        bool checks_address = false; // a memory operand at a 32-bit offset: checked first
    };
    static constexpr std::size_t kDecodeCacheSize = 1024;
    // The entry of the instruction at cs:ip, decoded again unless its bytes are unchanged.
    const CachedDecode& decode_at(uint16_t cs, uint16_t ip) {
        const uint32_t first = Memory::linear(cs, ip);
        if (!decode_cache_.empty()) {
            const CachedDecode& entry = decode_cache_[(first ^ (first >> 10)) % kDecodeCacheSize];
            if (entry.used && entry.cs == cs && entry.ip == ip && entry.level == level &&
                ip <= 0xFFFF - entry.fetched) { // bytes not wrapping inside the segment
                if (entry.fetched <= 8 && first <= Memory::kSize - 8) {
                    uint64_t now = 0;
                    std::memcpy(&now, memory.data() + first, sizeof now);
                    if ((now & entry.first_mask) == entry.first_bytes)
                        return entry;
                } else {
                    bool same = true;
                    for (uint32_t i = 0; i < entry.fetched; ++i)
                        same &= memory.read8(first + i) == entry.bytes[i];
                    if (same)
                        return entry;
                }
            }
        }
        return decode_into_cache(cs, ip);
    }
    const CachedDecode& decode_into_cache(uint16_t cs, uint16_t ip);

    bool stop_requested_ = false;
    uint32_t fault_offset_ = 0;
    std::vector<CachedDecode> decode_cache_;
};

} // namespace velkor::x86
