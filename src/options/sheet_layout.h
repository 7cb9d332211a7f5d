// The options sheet's arithmetic: the bars of controls above and below the
// page area (rows of cells, flexible spacers, alignment bits), the window's
// geometry around the largest page, and the banner's colours (gradient
// columns, the animation phase with its 4-second period). Colours are 0x00BBGGRR.
#pragma once

#include "editor/char_format.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace velkor {

// Alignment bits 0-1: x (0 left, 1 right, 2 centre, 3 as the previous
// control); bits 2-3: y (0 top, 4 bottom, 8 centre, 12 as the previous).
inline constexpr int kAlignCentreBoth = 10;

struct BarCell {
    int orderIndex = -1; // z-order position of the control; -1 for a spacer
    bool hasControl = false;
    int alignment = 0;
    int controlWidth = 0;
    int controlHeight = 0;
    int cellWidth = 0; // -1 with no control: a flexible spacer
    int cellHeight = 0;
};

struct BarRow {
    int spaceAbove = 0;
    int spaceBelow = 0;
    std::vector<BarCell> cells;
    int y = 0; // computed
};

struct PlacedControl {
    int orderIndex = -1;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const PlacedControl&, const PlacedControl&) = default;
};

struct BarLayout {
    int topBarHeight = 0;
    int bottomBarHeight = 0;
    int clientHeight = 0;                // top bar + the height before the bars + bottom bar
    std::vector<PlacedControl> controls; // in cell order, top bar first
};

// Lays out both bars over `clientWidth`; `bodyHeight` is the client height
// the sheet computed before the bars (page area, margins, banner).
BarLayout LayoutBars(std::vector<BarRow>& topBar, std::vector<BarRow>& bottomBar, int clientWidth,
                     int bodyHeight);

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

// Where everything of the options sheet goes, from the largest page's size.
struct SheetGeometry {
    int clientWidth = 0;
    int clientHeight = 0;
    Rect tree;
    Rect banner;
    Rect pageArea;
    Rect okButton;
    Rect cancelButton;
};

inline constexpr int kSheetTreeWidth = 100;
inline constexpr int kSheetButtonWidth = 100;
inline constexpr int kSheetButtonHeight = 30;

// The program's sheet: margins 16, gap 16, banner 32, and the bottom bar of
// SetupFrame (a flexible spacer, OK and Cancel centred in 116 x 8 cells, a
// 16-pixel spacer at the right, one row with 16 pixels below).
SheetGeometry ComputeSheetGeometry(int largestPageWidth, int largestPageHeight,
                                   int treeWidth = kSheetTreeWidth);

// Per byte (A * (d - c) + B * c) / d: A at c = 0, B at c = d. Needs d > 0.
ColourRef InterpolateColour(ColourRef a, ColourRef b, unsigned c, unsigned d);

// The banner's columns: column x has InterpolateColour(start, end, x, width),
// so the last column stops one step short of `end`.
std::vector<ColourRef> GradientColumns(ColourRef start, ColourRef end, int width);

// 0..256 from the millisecond clock, a sine with a period of 4000 ms.
int BannerPhase(std::uint64_t tickMilliseconds);

// The gradient's start and end colours at an animation phase.
std::pair<ColourRef, ColourRef> AnimatedGradient(int phase);

inline constexpr int kBannerTickMilliseconds = 50;

} // namespace velkor
