// The BIOS's key codes for the host's keys.
#include "dosscreen/bios_keys.h"

namespace velkor {

namespace {

using machine::Key;

// A key without a character: its scan codes alone, with Shift, with Ctrl and with Alt.
struct ExtendedKey {
    int qtKey;
    std::uint8_t plain, shifted, control, alt;
};

constexpr ExtendedKey kExtendedKeys[] = {
    {Qt::Key_Home, 0x47, 0x47, 0x77, 0x97},   {Qt::Key_Up, 0x48, 0x48, 0x8D, 0x98},
    {Qt::Key_PageUp, 0x49, 0x49, 0x84, 0x99}, {Qt::Key_Left, 0x4B, 0x4B, 0x73, 0x9B},
    {Qt::Key_Right, 0x4D, 0x4D, 0x74, 0x9D},  {Qt::Key_End, 0x4F, 0x4F, 0x75, 0x9F},
    {Qt::Key_Down, 0x50, 0x50, 0x91, 0xA0},   {Qt::Key_PageDown, 0x51, 0x51, 0x76, 0xA1},
    {Qt::Key_Insert, 0x52, 0x52, 0x92, 0xA2}, {Qt::Key_Delete, 0x53, 0x53, 0x93, 0xA3},
    {Qt::Key_F11, 0x85, 0x87, 0x89, 0x8B},    {Qt::Key_F12, 0x86, 0x88, 0x8A, 0x8C},
};

std::uint8_t pick(Qt::KeyboardModifiers modifiers, std::uint8_t plain, std::uint8_t shifted,
                  std::uint8_t control, std::uint8_t alt) {
    if (modifiers & Qt::AltModifier)
        return alt;
    if (modifiers & Qt::ControlModifier)
        return control;
    if (modifiers & Qt::ShiftModifier)
        return shifted;
    return plain;
}

} // namespace

std::optional<Key> BiosKeyFor(int qtKey, Qt::KeyboardModifiers modifiers, const QString& text) {
    const bool control = modifiers & Qt::ControlModifier;
    const bool alt = modifiers & Qt::AltModifier;
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F10) {
        const int n = qtKey - Qt::Key_F1;
        return Key{0, static_cast<std::uint8_t>(pick(modifiers, 0x3B, 0x54, 0x5E, 0x68) + n)};
    }
    for (const ExtendedKey& key : kExtendedKeys)
        if (key.qtKey == qtKey)
            return Key{0, pick(modifiers, key.plain, key.shifted, key.control, key.alt)};
    switch (qtKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return Key{static_cast<std::uint8_t>(alt ? 0 : control ? 0x0A : 0x0D), 0x1C};
    case Qt::Key_Escape:
        return Key{static_cast<std::uint8_t>(alt ? 0 : 0x1B), 0x01};
    case Qt::Key_Backspace:
        return Key{static_cast<std::uint8_t>(alt ? 0 : control ? 0x7F : 0x08), 0x0E};
    case Qt::Key_Tab:
        return control ? Key{0, 0x94} : alt ? Key{0, 0xA5} : Key{0x09, 0x0F};
    case Qt::Key_Backtab:
        return Key{0, 0x0F};
    default:
        break;
    }
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z && (control || alt)) {
        const std::uint8_t scan =
            machine::key_for_character(static_cast<std::uint8_t>('a' + (qtKey - Qt::Key_A))).scan;
        return Key{static_cast<std::uint8_t>(alt ? 0 : qtKey - Qt::Key_A + 1), scan};
    }
    if (alt && qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) // Alt+1 ... Alt+9, Alt+0
        return Key{0,
                   static_cast<std::uint8_t>(qtKey == Qt::Key_0 ? 0x81 : 0x78 + qtKey - Qt::Key_1)};
    if (control) {
        switch (qtKey) {
        case Qt::Key_BracketLeft:
            return Key{0x1B, 0x1A};
        case Qt::Key_BracketRight:
            return Key{0x1D, 0x1B};
        case Qt::Key_Backslash:
            return Key{0x1C, 0x2B};
        case Qt::Key_Minus:
            return Key{0x1F, 0x0C};
        default:
            break;
        }
    }
    if (text.size() == 1 && text[0].unicode() >= 0x20 && text[0].unicode() < 0x7F && !control &&
        !alt)
        return machine::key_for_character(static_cast<std::uint8_t>(text[0].unicode()));
    return std::nullopt;
}

bool IsBreakKey(int qtKey, Qt::KeyboardModifiers modifiers) {
    return qtKey == Qt::Key_Cancel || (qtKey == Qt::Key_Pause && (modifiers & Qt::ControlModifier));
}

std::uint8_t BiosShiftFlags(Qt::KeyboardModifiers modifiers) {
    std::uint8_t flags = 0;
    if (modifiers & Qt::ShiftModifier)
        flags |= 0x02; // left Shift
    if (modifiers & Qt::ControlModifier)
        flags |= 0x04;
    if (modifiers & Qt::AltModifier)
        flags |= 0x08;
    return flags;
}

} // namespace velkor
