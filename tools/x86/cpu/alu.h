// The 8086 ALU as pure functions: each takes its operands and the FLAGS before the operation and
// returns the result with the FLAGS after it, so each can be tested without a CPU. size is the
// operand size in bytes (1, 2, or 4 for the 386's doublewords). Flags the manual leaves
// undefined keep their old value unless a comment says otherwise.
#pragma once

#include "x86/cpu/cpu.h"

#include <array>
#include <cstdint>
#include <optional>

namespace velkor::x86::alu {

struct Result {
    uint32_t value = 0;
    uint16_t flags = 0;
};

// The operations every loop runs are defined here, inline, so that the engine's handlers
// compile them in place.

inline uint32_t mask_of(int size) {
    return 0xFFFFFFFFu >> (32 - 8 * size);
}

inline uint32_t sign_of(int size) {
    return 1u << (8 * size - 1);
}

inline uint16_t put(uint16_t flags, uint16_t bit, bool on) {
    return static_cast<uint16_t>(on ? flags | bit : flags & ~bit);
}

// PF of each low byte: set for an even number of one bits.
inline constexpr auto kParityFlag = [] {
    std::array<uint16_t, 256> table{};
    for (unsigned v = 0; v < 256; ++v) {
        unsigned ones = 0;
        for (unsigned bit = v; bit != 0; bit >>= 1)
            ones += bit & 1;
        table[v] = ones % 2 == 0 ? flag::PF : 0;
    }
    return table;
}();

// The SF, ZF and PF bits of a result of the given size. The flags are put together as bits,
// not set one by one: every ALU instruction of every loop comes through here.
inline uint16_t szp_bits(int size, uint32_t value) {
    const uint32_t v = value & mask_of(size);
    return static_cast<uint16_t>((v == 0 ? flag::ZF : 0) |
                                 ((v & sign_of(size)) != 0 ? flag::SF : 0) | kParityFlag[v & 0xFF]);
}

// SF, ZF and PF of a result of the given size; the other bits of flags are kept.
inline uint16_t with_szp(int size, uint32_t value, uint16_t flags) {
    return static_cast<uint16_t>((flags & ~(flag::SF | flag::ZF | flag::PF)) |
                                 szp_bits(size, value));
}

// All six arithmetic flags of an addition or subtraction whose carry/borrow and overflow are
// known. AF is the carry out of bit 3, which a ^ b ^ result holds in bit 4, where AF is.
inline uint16_t arithmetic_flags(int size, uint32_t a, uint32_t b, uint32_t result, bool carry,
                                 bool overflow, uint16_t flags) {
    static_assert(flag::AF == 0x10 && flag::CF == 1);
    return static_cast<uint16_t>((flags & ~flag::Arithmetic) | (carry ? flag::CF : 0) |
                                 ((a ^ b ^ result) & flag::AF) | (overflow ? flag::OF : 0) |
                                 szp_bits(size, result));
}

// ADD, ADC
inline Result add(int size, uint32_t a, uint32_t b, bool carry_in, uint16_t flags) {
    const uint64_t full = uint64_t{a} + b + (carry_in ? 1 : 0);
    const auto result = static_cast<uint32_t>(full) & mask_of(size);
    const bool overflow = ((a ^ result) & (b ^ result) & sign_of(size)) != 0;
    return {result, arithmetic_flags(size, a, b, result, full > mask_of(size), overflow, flags)};
}

// SUB, SBB, CMP
inline Result sub(int size, uint32_t a, uint32_t b, bool borrow_in, uint16_t flags) {
    const uint64_t subtrahend = uint64_t{b} + (borrow_in ? 1 : 0);
    const auto result = static_cast<uint32_t>(a - subtrahend) & mask_of(size);
    const bool overflow = ((a ^ b) & (a ^ result) & sign_of(size)) != 0;
    return {result, arithmetic_flags(size, a, b, result, a < subtrahend, overflow, flags)};
}

// AND, OR, XOR, TEST: CF and OF cleared.
inline Result logic(int size, uint32_t result, uint16_t flags) {
    return {result, with_szp(size, result, static_cast<uint16_t>(flags & ~(flag::CF | flag::OF)))};
}

inline Result bit_and(int size, uint32_t a, uint32_t b, uint16_t flags) {
    return logic(size, (a & b) & mask_of(size), flags);
}

inline Result bit_or(int size, uint32_t a, uint32_t b, uint16_t flags) {
    return logic(size, (a | b) & mask_of(size), flags);
}

inline Result bit_xor(int size, uint32_t a, uint32_t b, uint16_t flags) {
    return logic(size, (a ^ b) & mask_of(size), flags);
}

// INC and DEC keep CF.
inline Result inc(int size, uint32_t a, uint16_t flags) {
    Result r = add(size, a, 1, false, flags);
    r.flags = static_cast<uint16_t>((r.flags & ~flag::CF) | (flags & flag::CF));
    return r;
}

inline Result dec(int size, uint32_t a, uint16_t flags) {
    Result r = sub(size, a, 1, false, flags);
    r.flags = static_cast<uint16_t>((r.flags & ~flag::CF) | (flags & flag::CF));
    return r;
}

Result neg(int size, uint32_t a, uint16_t flags);

enum class Shift : uint8_t { Rol, Ror, Rcl, Rcr, Shl, Shr, Sal, Sar };
// The 8086 does not mask the count: it shifts count times (CL up to 255); later processors mask
// it to 5 bits before calling. A count of 0 changes nothing. OF follows the one-bit rule of the
// last single shift.
Result shift(Shift op, int size, uint32_t value, uint8_t count, uint16_t flags);

// SHLD and SHRD (386): value shifted by count (1-31) with the bits coming in from fill. A count
// of 0 changes nothing. CF is the last bit shifted out, OF the sign change (defined for a count
// of 1; kept so for the others), SZP from the result, AF unchanged. A word count above 16 is
// undefined in the manual: the word then takes bits of value again, as value:fill:value shifted.
Result double_shift(bool left, int size, uint32_t value, uint32_t fill, uint8_t count,
                    uint16_t flags);

// MUL and IMUL: the double-size product (AX, DX:AX or EDX:EAX); CF = OF = the upper half is
// significant.
struct Product {
    uint64_t value = 0;
    uint16_t flags = 0;
};
Product mul(int size, uint32_t a, uint32_t b, uint16_t flags);
Product imul(int size, uint32_t a, uint32_t b, uint16_t flags);

// DIV and IDIV of a double-size dividend; nullopt when the CPU raises the divide error (divisor
// 0 or quotient too large). The 8086 also faults on the most negative quotient (-128 or
// -32768), which later processors return (most_negative_fits).
struct Quotient {
    uint32_t quotient = 0;
    uint32_t remainder = 0;
};
std::optional<Quotient> div(int size, uint64_t dividend, uint32_t divisor);
std::optional<Quotient> idiv(int size, uint64_t dividend, uint32_t divisor,
                             bool most_negative_fits = false);

// Decimal adjustments on AL (and AH); ax in and out.
Result daa(uint16_t ax, uint16_t flags);
Result das(uint16_t ax, uint16_t flags);
Result aaa(uint16_t ax, uint16_t flags);
Result aas(uint16_t ax, uint16_t flags);
std::optional<Result> aam(uint16_t ax, uint8_t base, uint16_t flags); // nullopt: base 0 faults
Result aad(uint16_t ax, uint8_t base, uint16_t flags);

} // namespace velkor::x86::alu
