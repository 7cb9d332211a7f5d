// The keyboard as INT 09h leaves it: keys (ASCII and scan code) in the BIOS's ring buffer in the
// BIOS data area, which INT 16h and the DOS console functions read. The host puts keys in with
// press(); when a program waits for a key and the buffer is empty, the host's key source is
// asked for more (a script or a stream fills the buffer there; a window has none and lets the
// machine stop until a key is pressed).
#pragma once

#include "x86/cpu/cpu.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace velkor::machine {

struct Key {
    uint8_t ascii = 0;
    uint8_t scan = 0;
    uint16_t word() const { return static_cast<uint16_t>((scan << 8) | ascii); }
    bool operator==(const Key&) const = default;
};

// The key a US keyboard sends for a character (Enter for CR and LF, Backspace, Escape, Tab, the
// letters, digits and punctuation with their scan codes); scan code 0 for bytes no key types.
Key key_for_character(uint8_t c);

class Keyboard {
public:
    explicit Keyboard(x86::Memory& memory) : memory_(memory) {}

    // An empty buffer at the BIOS's place.
    void reset();
    // Puts a key at the buffer's tail, as INT 09h does; false when the buffer is full (the
    // BIOS beeps and drops the key).
    bool press(Key key);
    // The shift states INT 16h/02h reports (bit 0 right Shift, 1 left Shift, 2 Ctrl, 3 Alt,
    // 4 Scroll Lock, 5 Num Lock, 6 Caps Lock, 7 Insert), as the host's keyboard has them.
    void set_shift_flags(uint8_t flags);
    // The key at the head without taking it, and taking it.
    std::optional<Key> peek() const;
    std::optional<Key> take();
    bool empty() const { return !peek(); }

    // Asked when a program reads or tests for a key and the buffer is empty. wait: the program
    // blocks until a key comes. The source presses keys and returns true, or returns false
    // when it has none (now, or ever when ended() is set by it).
    std::function<bool(bool wait)> source;
    // Set by the source when no key will ever come again (the input stream ended).
    bool ended = false;

    // Asks the source when the buffer is empty; true when a key is waiting afterwards.
    bool fill(bool wait);

private:
    // Head and tail as the BIOS keeps them; a program that scribbled over them gets an empty
    // buffer back rather than a read outside it.
    bool pointers_valid() const;

    x86::Memory& memory_;
};

} // namespace velkor::machine
