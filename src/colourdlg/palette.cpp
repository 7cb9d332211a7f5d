// Palette, swatch conversions and the dialog's load and save of the scheme.
#include "colourdlg/palette.h"

namespace velkor {

std::array<ColourRef, kPaletteSize> Palette(ColourRef windowText) {
    std::array<ColourRef, kPaletteSize> palette{};
    const unsigned intensities[] = {0x40, 0x80, 0xC0, 0xFF};
    // Red, green, blue, then the pairs: yellows, cyans, magentas.
    const ColourRef hueMasks[] = {0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFFFF00, 0xFF00FF};
    std::size_t entry = 0;
    for (ColourRef mask : hueMasks)
        for (unsigned intensity : intensities)
            palette[entry++] = rgb(intensity, intensity, intensity) & mask;
    for (unsigned grey : {0x00u, 0x40u, 0x80u, 0xC0u, 0xFFu})
        palette[entry++] = rgb(grey, grey, grey);
    palette[entry] = windowText;
    return palette;
}

int EntryForColour(ColourRef colour, ColourRef windowText) {
    const auto palette = Palette(windowText);
    for (int i = 0; i < kPaletteSize; ++i)
        if (palette[std::size_t(i)] == colour)
            return i;
    return 0;
}

ColourRef ColourForEntry(int entry, ColourRef windowText) {
    if (entry < 0 || entry >= kPaletteSize)
        return 0x000000;
    return Palette(windowText)[std::size_t(entry)];
}

ColourDialogState LoadColourDialogState(ColourScheme& scheme, ColourRef windowText) {
    ColourDialogState state;
    for (int row = 0; row < kColourRowCount; ++row) {
        const ColourClass* colourClass = scheme.colourClass(kColourRows[row].type);
        if (!colourClass)
            continue;
        state[std::size_t(row)] = {EntryForColour(colourClass->colour, windowText),
                                   colourClass->bold != 0, colourClass->italic != 0};
    }
    return state;
}

void SaveColourDialogState(const ColourDialogState& state, ColourScheme& scheme,
                           ColourRef windowText) {
    for (int row = 0; row < kColourRowCount; ++row) {
        ColourClass* colourClass = scheme.colourClass(kColourRows[row].type);
        if (!colourClass)
            continue;
        const ColourRowState& shown = state[std::size_t(row)];
        colourClass->bold = shown.bold ? 1 : 0;
        colourClass->italic = shown.italic ? 1 : 0;
        colourClass->colour = ColourForEntry(shown.entry, windowText);
    }
}

bool NeedsBoldWarning(const ColourDialogState& state) {
    return state[0].bold || state[1].bold;
}

} // namespace velkor
