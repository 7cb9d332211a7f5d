// The colour scheme dialog's rules: the 30-swatch palette (six hue families
// of four intensities, five greys, "Automatic" for the window-text colour),
// the conversions between a colour and a swatch, the seven rows of the dialog
// and the bold warning. Colours are 0x00BBGGRR.
#pragma once

#include "editor/char_format.h"
#include "editor/colour/colour_scheme.h"

#include <array>

namespace velkor {

inline constexpr int kPaletteSize = 30;
inline constexpr int kAutomaticEntry = 29;

// Entry 29 is `windowText`, the system's window-text colour at this moment.
std::array<ColourRef, kPaletteSize> Palette(ColourRef windowText);

// The first entry equal to `colour` (a fixed swatch wins over "Automatic"),
// or 0 when none is.
int EntryForColour(ColourRef colour, ColourRef windowText);
// The swatch's colour; "Automatic" gives `windowText`, anything else black.
ColourRef ColourForEntry(int entry, ColourRef windowText);

// The dialog's rows, top to bottom, by token class code.
struct ColourRow {
    int type;
    const char* label;
};
inline constexpr ColourRow kColourRows[] = {
    {1, "伪操作指令"}, {9, "汇编指令"}, {2, "寄存器"}, {4, "操作符"},
    {6, "字符串"},     {3, "注释"},     {5, "数字"},
};
inline constexpr int kColourRowCount = 7;

inline constexpr const char* kColourDialogCaption = "自定义语法着色";
inline constexpr const char* kBoldWarningCaption = "警告";
inline constexpr const char* kBoldWarningText =
    "伪操作指令和汇编指令这两项如果选择了粗体,自动缩进功能将不能获得最佳的效果\n\n"
    "您确认需要选为粗体吗?";

// What the dialog shows per row: the swatch and the two flags.
struct ColourRowState {
    int entry = 0;
    bool bold = false;
    bool italic = false;
    friend bool operator==(const ColourRowState&, const ColourRowState&) = default;
};
using ColourDialogState = std::array<ColourRowState, kColourRowCount>;

ColourDialogState LoadColourDialogState(ColourScheme& scheme, ColourRef windowText);
// Writes the rows back into the scheme's seven classes (in place, without
// storing: the caller stores them).
void SaveColourDialogState(const ColourDialogState& state, ColourScheme& scheme,
                           ColourRef windowText);
// Bold directives or instructions call for the warning, on every OK.
bool NeedsBoldWarning(const ColourDialogState& state);

} // namespace velkor
