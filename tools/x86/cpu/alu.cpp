// The ALU operations of the 8086 as the Intel manuals define them, including the 8086's own
// forms where later processors differ (AAA/AAS adjust AL and AH separately, IDIV faults on the
// most negative quotient, shift counts are not masked).
#include "x86/cpu/alu.h"

#include "x86/cpu/cpu.h"

#include <cstdint>

namespace velkor::x86::alu {

namespace {

int64_t sign_extend(int size, uint64_t v) {
    switch (size) {
    case 1:
        return static_cast<int8_t>(v);
    case 2:
        return static_cast<int16_t>(v);
    case 4:
        return static_cast<int32_t>(v);
    default:
        return static_cast<int64_t>(v);
    }
}

} // namespace

Result neg(int size, uint32_t a, uint16_t flags) {
    return sub(size, 0, a, false, flags);
}

Result shift(Shift op, int size, uint32_t value, uint8_t count, uint16_t flags) {
    if (count == 0)
        return {value, flags};
    const uint32_t mask = mask_of(size);
    const uint32_t sign = sign_of(size);
    uint32_t v = value & mask;
    bool cf = (flags & flag::CF) != 0;
    bool of = false;
    auto msb = [sign](uint32_t x) { return (x & sign) != 0; };
    for (int i = 0; i < count; ++i) {
        switch (op) {
        case Shift::Rol:
            cf = msb(v);
            v = ((v << 1) | (cf ? 1 : 0)) & mask;
            of = msb(v) != cf;
            break;
        case Shift::Ror:
            cf = (v & 1) != 0;
            v = (v >> 1) | (cf ? sign : 0);
            of = msb(v) != msb(v << 1);
            break;
        case Shift::Rcl: {
            const bool out = msb(v);
            v = ((v << 1) | (cf ? 1 : 0)) & mask;
            cf = out;
            of = msb(v) != cf;
            break;
        }
        case Shift::Rcr: {
            const bool out = (v & 1) != 0;
            of = msb(v) != cf;
            v = (v >> 1) | (cf ? sign : 0);
            cf = out;
            break;
        }
        case Shift::Shl:
        case Shift::Sal:
            cf = msb(v);
            v = (v << 1) & mask;
            of = msb(v) != cf;
            break;
        case Shift::Shr:
            of = msb(v);
            cf = (v & 1) != 0;
            v >>= 1;
            break;
        case Shift::Sar:
            of = false;
            cf = (v & 1) != 0;
            v = (v >> 1) | (v & sign);
            break;
        }
    }
    flags = put(flags, flag::CF, cf);
    flags = put(flags, flag::OF, of);
    const bool rotate =
        op == Shift::Rol || op == Shift::Ror || op == Shift::Rcl || op == Shift::Rcr;
    if (!rotate)
        flags = with_szp(size, v, flags);
    return {v, flags};
}

Result double_shift(bool left, int size, uint32_t value, uint32_t fill, uint8_t count,
                    uint16_t flags) {
    if (count == 0)
        return {value, flags};
    const int bits = size * 8;
    const uint64_t mask = mask_of(size);
    value &= static_cast<uint32_t>(mask);
    fill &= static_cast<uint32_t>(mask);
    uint32_t result = 0;
    bool cf = false;
    if (bits == 32) {
        const uint64_t pair =
            left ? (uint64_t{value} << 32) | fill : (uint64_t{fill} << 32) | value;
        if (left) {
            result = static_cast<uint32_t>((pair << count) >> 32);
            cf = ((pair >> (64 - count)) & 1) != 0;
        } else {
            result = static_cast<uint32_t>(pair >> count);
            cf = ((pair >> (count - 1)) & 1) != 0;
        }
    } else {
        // value:fill:value, 48 bits: SHLD takes the word below the count's top bits, SHRD the
        // word above its low ones.
        const uint64_t triple = (uint64_t{value} << 32) | (uint64_t{fill} << 16) | value;
        if (left) {
            result = static_cast<uint32_t>((triple >> (32 - count)) & mask);
            cf = ((triple >> (48 - count)) & 1) != 0;
        } else {
            result = static_cast<uint32_t>((triple >> count) & mask);
            cf = ((triple >> (count - 1)) & 1) != 0;
        }
    }
    flags = put(flags, flag::CF, cf);
    flags = put(flags, flag::OF, ((value ^ result) & sign_of(size)) != 0);
    return {result, with_szp(size, result, flags)};
}

Product mul(int size, uint32_t a, uint32_t b, uint16_t flags) {
    const uint64_t product = uint64_t{a & mask_of(size)} * (b & mask_of(size));
    const bool upper = (product >> (size * 8)) != 0;
    flags = put(flags, flag::CF, upper);
    flags = put(flags, flag::OF, upper);
    return {product, flags};
}

Product imul(int size, uint32_t a, uint32_t b, uint16_t flags) {
    const int64_t product = sign_extend(size, a) * sign_extend(size, b);
    const bool upper = product != sign_extend(size, static_cast<uint64_t>(product));
    flags = put(flags, flag::CF, upper);
    flags = put(flags, flag::OF, upper);
    const uint64_t double_mask = size == 4 ? ~uint64_t{0} : (uint64_t{1} << (size * 16)) - 1;
    return {static_cast<uint64_t>(product) & double_mask, flags};
}

std::optional<Quotient> div(int size, uint64_t dividend, uint32_t divisor) {
    const uint64_t d = divisor & mask_of(size);
    if (size < 4)
        dividend &= (uint64_t{1} << (size * 16)) - 1;
    if (d == 0 || dividend / d > mask_of(size))
        return std::nullopt;
    return Quotient{static_cast<uint32_t>(dividend / d), static_cast<uint32_t>(dividend % d)};
}

std::optional<Quotient> idiv(int size, uint64_t dividend, uint32_t divisor,
                             bool most_negative_fits) {
    const int64_t d = sign_extend(size, divisor);
    const int64_t n = sign_extend(size * 2, dividend);
    if (d == 0)
        return std::nullopt;
    // The one quotient that does not fit 64 bits either: the most negative doubleword
    // dividend over -1.
    if (size == 4 && n == INT64_MIN && d == -1)
        return std::nullopt;
    const int64_t q = n / d; // C++ truncates toward zero like IDIV
    const int64_t r = n % d;
    const int64_t limit = sign_of(size) - 1; // 8086: -127..127 and -32767..32767
    if (q > limit || q < -limit - (most_negative_fits ? 1 : 0))
        return std::nullopt;
    return Quotient{static_cast<uint32_t>(q) & mask_of(size),
                    static_cast<uint32_t>(r) & mask_of(size)};
}

namespace {

uint16_t with_al(uint16_t ax, uint32_t al) {
    return static_cast<uint16_t>((ax & 0xFF00) | (al & 0xFF));
}

// DAA and DAS as the 8086 runs them: with AF set on entry the second digit is adjusted only
// above 9Fh (99h otherwise), and CF comes from that step alone, never from the first digit's
// carry or borrow.
Result decimal_adjust(uint16_t ax, uint16_t flags, int direction) {
    const uint8_t old_al = ax & 0xFF;
    const bool old_af = (flags & flag::AF) != 0;
    const bool old_cf = (flags & flag::CF) != 0;
    uint32_t al = old_al;
    const bool low_digit = (al & 0x0F) > 9 || old_af;
    if (low_digit)
        al += 6 * direction;
    const bool high_digit = old_al > (old_af ? 0x9F : 0x99) || old_cf;
    if (high_digit)
        al += 0x60 * direction;
    flags = put(flags, flag::AF, low_digit);
    flags = put(flags, flag::CF, high_digit);
    return {with_al(ax, al), with_szp(1, static_cast<uint16_t>(al & 0xFF), flags)};
}

} // namespace

Result daa(uint16_t ax, uint16_t flags) {
    return decimal_adjust(ax, flags, +1);
}

Result das(uint16_t ax, uint16_t flags) {
    return decimal_adjust(ax, flags, -1);
}

namespace {

// AAA and AAS: on the 8086 AL and AH are adjusted separately (no carry from AL into AH).
Result ascii_adjust(uint16_t ax, uint16_t flags, int direction) {
    uint32_t al = ax & 0xFF;
    uint32_t ah = ax >> 8;
    const bool adjust = (al & 0x0F) > 9 || (flags & flag::AF);
    if (adjust) {
        al = (al + 6 * direction) & 0xFF;
        ah = (ah + direction) & 0xFF;
    }
    flags = put(flags, flag::AF, adjust);
    flags = put(flags, flag::CF, adjust);
    return {static_cast<uint16_t>((ah << 8) | (al & 0x0F)), flags};
}

} // namespace

Result aaa(uint16_t ax, uint16_t flags) {
    return ascii_adjust(ax, flags, +1);
}

Result aas(uint16_t ax, uint16_t flags) {
    return ascii_adjust(ax, flags, -1);
}

std::optional<Result> aam(uint16_t ax, uint8_t base, uint16_t flags) {
    if (base == 0)
        return std::nullopt;
    const uint8_t al = ax & 0xFF;
    const uint8_t result_al = al % base;
    const auto value = static_cast<uint16_t>(((al / base) << 8) | result_al);
    return Result{value, with_szp(1, result_al, flags)};
}

Result aad(uint16_t ax, uint8_t base, uint16_t flags) {
    const uint8_t al = static_cast<uint8_t>((ax & 0xFF) + (ax >> 8) * base);
    return {al, with_szp(1, al, flags)};
}

} // namespace velkor::x86::alu
