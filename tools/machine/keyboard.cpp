// The BIOS keyboard buffer and the scan codes of the characters a US keyboard types.
#include "machine/keyboard.h"

#include "machine/bios_data.h"

#include <cctype>
#include <string_view>

namespace velkor::machine {

namespace {

uint16_t next_slot(uint16_t offset) {
    offset = static_cast<uint16_t>(offset + 2);
    return offset >= bios::kKeyboardBufferEnd ? bios::kKeyboardBuffer : offset;
}

// Scan codes of the main block, row by row: the character without and with Shift.
struct KeyRow {
    uint8_t first_scan;
    std::string_view plain;
    std::string_view shifted;
};
constexpr KeyRow kRows[] = {
    {0x02, "1234567890-=", "!@#$%^&*()_+"},
    {0x10, "qwertyuiop[]", "QWERTYUIOP{}"},
    {0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
};

} // namespace

Key key_for_character(uint8_t c) {
    switch (c) {
    case 0x0D:
    case 0x0A:
        return {0x0D, 0x1C};
    case 0x08:
        return {0x08, 0x0E};
    case 0x09:
        return {0x09, 0x0F};
    case 0x1B:
        return {0x1B, 0x01};
    case ' ':
        return {' ', 0x39};
    default:
        break;
    }
    for (const KeyRow& row : kRows)
        for (const std::string_view keys : {row.plain, row.shifted})
            if (const size_t at = keys.find(static_cast<char>(c)); at != std::string_view::npos)
                return {c, static_cast<uint8_t>(row.first_scan + at)};
    if (c >= 1 && c <= 26) // Ctrl+letter
        return {c, key_for_character(static_cast<uint8_t>('a' + c - 1)).scan};
    return {c, 0};
}

void Keyboard::reset() {
    memory_.write16(bios::kSegment, bios::kKeyboardHead, bios::kKeyboardBuffer);
    memory_.write16(bios::kSegment, bios::kKeyboardTail, bios::kKeyboardBuffer);
    memory_.write16(bios::kSegment, bios::kKeyboardBufferStart, bios::kKeyboardBuffer);
    memory_.write16(bios::kSegment, bios::kKeyboardBufferLimit, bios::kKeyboardBufferEnd);
    memory_.write8(bios::kSegment, bios::kKeyboardFlags, 0);
}

void Keyboard::set_shift_flags(uint8_t flags) {
    memory_.write8(bios::kSegment, bios::kKeyboardFlags, flags);
}

bool Keyboard::pointers_valid() const {
    for (const uint16_t field : {bios::kKeyboardHead, bios::kKeyboardTail}) {
        const uint16_t at = memory_.read16(bios::kSegment, field);
        if (at < bios::kKeyboardBuffer || at >= bios::kKeyboardBufferEnd || at % 2 != 0)
            return false;
    }
    return true;
}

bool Keyboard::press(Key key) {
    if (!pointers_valid())
        reset();
    const uint16_t tail = memory_.read16(bios::kSegment, bios::kKeyboardTail);
    const uint16_t after = next_slot(tail);
    if (after == memory_.read16(bios::kSegment, bios::kKeyboardHead))
        return false;
    memory_.write16(bios::kSegment, tail, key.word());
    memory_.write16(bios::kSegment, bios::kKeyboardTail, after);
    return true;
}

std::optional<Key> Keyboard::peek() const {
    if (!pointers_valid())
        return std::nullopt;
    const uint16_t head = memory_.read16(bios::kSegment, bios::kKeyboardHead);
    if (head == memory_.read16(bios::kSegment, bios::kKeyboardTail))
        return std::nullopt;
    const uint16_t word = memory_.read16(bios::kSegment, head);
    return Key{static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8)};
}

std::optional<Key> Keyboard::take() {
    const auto key = peek();
    if (key) {
        const uint16_t head = memory_.read16(bios::kSegment, bios::kKeyboardHead);
        memory_.write16(bios::kSegment, bios::kKeyboardHead, next_slot(head));
    }
    return key;
}

bool Keyboard::fill(bool wait) {
    if (!empty())
        return true;
    if (!ended && source)
        source(wait);
    return !empty();
}

} // namespace velkor::machine
