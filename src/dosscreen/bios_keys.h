// Keys of the host's keyboard as the PC BIOS reports them through INT 16h: the ASCII code and
// the scan code of a US keyboard, with the BIOS's codes for the cursor and function keys and
// their Shift, Ctrl and Alt forms (ASCII 0 and an extended scan code).
#pragma once

#include "machine/keyboard.h"

#include <QString>
#include <Qt>

#include <cstdint>
#include <optional>

namespace velkor {

// The key a program reads for the host's key (a Qt::Key, the modifiers held, the text it
// types); nothing for keys the PC has no code for (a Shift alone, a Chinese character).
std::optional<machine::Key> BiosKeyFor(int qtKey, Qt::KeyboardModifiers modifiers,
                                       const QString& text);
// Ctrl+Break: the user stops the program.
bool IsBreakKey(int qtKey, Qt::KeyboardModifiers modifiers);
// The BIOS's shift states (INT 16h/02h) for the modifiers held.
std::uint8_t BiosShiftFlags(Qt::KeyboardModifiers modifiers);

} // namespace velkor
