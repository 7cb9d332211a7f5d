// The BIOS codes of the host's keys: what INT 16h gives a program for each kind of key.
#include "dosscreen/bios_keys.h"

#include <gtest/gtest.h>

namespace velkor {
namespace {

TEST(BiosKeysTest, KeysGiveTheBiosCodes) {
    const Qt::KeyboardModifiers none = Qt::NoModifier, shift = Qt::ShiftModifier,
                                ctrl = Qt::ControlModifier, alt = Qt::AltModifier;
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        const char* text;
        std::uint16_t word; // scan code high, ASCII low
    } const cases[] = {
        {Qt::Key_A, none, "a", 0x1E61},         {Qt::Key_A, shift, "A", 0x1E41},
        {Qt::Key_1, none, "1", 0x0231},         {Qt::Key_Exclam, shift, "!", 0x0221},
        {Qt::Key_Space, none, " ", 0x3920},     {Qt::Key_Return, none, "\r", 0x1C0D},
        {Qt::Key_Enter, none, "\r", 0x1C0D},    {Qt::Key_Return, ctrl, "\n", 0x1C0A},
        {Qt::Key_Escape, none, "\x1b", 0x011B}, {Qt::Key_Backspace, none, "\b", 0x0E08},
        {Qt::Key_Tab, none, "\t", 0x0F09},      {Qt::Key_Backtab, shift, "", 0x0F00},
        {Qt::Key_C, ctrl, "\x03", 0x2E03},      {Qt::Key_Z, ctrl, "\x1a", 0x2C1A},
        {Qt::Key_X, alt, "x", 0x2D00},          {Qt::Key_Up, none, "", 0x4800},
        {Qt::Key_Down, none, "", 0x5000},       {Qt::Key_Left, none, "", 0x4B00},
        {Qt::Key_Right, none, "", 0x4D00},      {Qt::Key_Home, none, "", 0x4700},
        {Qt::Key_End, none, "", 0x4F00},        {Qt::Key_PageUp, none, "", 0x4900},
        {Qt::Key_PageDown, none, "", 0x5100},   {Qt::Key_Insert, none, "", 0x5200},
        {Qt::Key_Delete, none, "\x7f", 0x5300}, {Qt::Key_Left, ctrl, "", 0x7300},
        {Qt::Key_F1, none, "", 0x3B00},         {Qt::Key_F10, none, "", 0x4400},
        {Qt::Key_F1, shift, "", 0x5400},        {Qt::Key_F2, ctrl, "", 0x5F00},
        {Qt::Key_F3, alt, "", 0x6A00},          {Qt::Key_F11, none, "", 0x8500},
        {Qt::Key_F12, none, "", 0x8600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SCOPED_TRACE(c.key);
        const std::optional<machine::Key> key =
            BiosKeyFor(c.key, c.modifiers, QString::fromLatin1(c.text));
        ASSERT_TRUE(key.has_value());
        EXPECT_EQ(key->word(), c.word) << std::hex << key->word();
    }
}

TEST(BiosKeysTest, KeysThePcHasNoCodeForGiveNothing) {
    EXPECT_FALSE(BiosKeyFor(Qt::Key_Shift, Qt::ShiftModifier, {}));
    EXPECT_FALSE(BiosKeyFor(Qt::Key_Control, Qt::ControlModifier, {}));
    EXPECT_FALSE(BiosKeyFor(0x4E2D, Qt::NoModifier, QStringLiteral("中")));
}

TEST(BiosKeysTest, CtrlBreakStopsAndModifiersAreShiftStates) {
    EXPECT_TRUE(IsBreakKey(Qt::Key_Pause, Qt::ControlModifier));
    EXPECT_TRUE(IsBreakKey(Qt::Key_Cancel, Qt::ControlModifier));
    EXPECT_FALSE(IsBreakKey(Qt::Key_Pause, Qt::NoModifier));
    EXPECT_FALSE(IsBreakKey(Qt::Key_C, Qt::ControlModifier));
    EXPECT_EQ(BiosShiftFlags(Qt::NoModifier), 0);
    EXPECT_EQ(BiosShiftFlags(Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier), 0x0E);
}

} // namespace
} // namespace velkor
