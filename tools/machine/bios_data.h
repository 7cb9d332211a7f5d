// Where the BIOS keeps its state in the BIOS data area (segment 0040h) as DOS leaves it. The
// machine's keyboard, video and timer keep their state here, so that a program that reads these
// bytes directly (as course programs do with the tick count) sees what it would see in DOS.
#pragma once

#include <cstdint>

namespace velkor::machine::bios {

inline constexpr uint16_t kSegment = 0x0040;

inline constexpr uint16_t kEquipment = 0x10;    // word: one floppy, 80x25 colour
inline constexpr uint16_t kMemorySizeKb = 0x13; // word: 640
inline constexpr uint16_t kKeyboardFlags = 0x17;
inline constexpr uint16_t kKeyboardHead = 0x1A; // word: offset of the next key to read
inline constexpr uint16_t kKeyboardTail = 0x1C; // word: offset where the next key goes
inline constexpr uint16_t kKeyboardBuffer = 0x1E;
inline constexpr uint16_t kKeyboardBufferEnd = 0x3E; // 16 words, one always free
inline constexpr uint16_t kVideoMode = 0x49;
inline constexpr uint16_t kColumns = 0x4A;        // word
inline constexpr uint16_t kPageSize = 0x4C;       // word, bytes
inline constexpr uint16_t kPageStart = 0x4E;      // word, offset of the active page
inline constexpr uint16_t kCursorPosition = 0x50; // 8 words: column low, row high
inline constexpr uint16_t kCursorShape = 0x60;    // word: end line low, start line high
inline constexpr uint16_t kActivePage = 0x62;
inline constexpr uint16_t kCrtcPort = 0x63;  // word: 3D4h
inline constexpr uint16_t kTickCount = 0x6C; // dword: timer ticks since midnight
inline constexpr uint16_t kMidnight = 0x70;  // set when the tick count passed midnight
inline constexpr uint16_t kRowsMinusOne = 0x84;
inline constexpr uint16_t kKeyboardBufferStart = 0x80; // word
inline constexpr uint16_t kKeyboardBufferLimit = 0x82; // word

// The timer ticks 1193182 / 65536 times a second: 1573040 ticks make a day.
inline constexpr uint32_t kTicksPerDay = 0x1800B0;

} // namespace velkor::machine::bios
