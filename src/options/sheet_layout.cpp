// Bar layout, sheet geometry and banner colours of the options sheet.
#include "options/sheet_layout.h"

#include <algorithm>
#include <cmath>

namespace velkor {

namespace {

constexpr int kLeftMargin = 16;
constexpr int kRightMargin = 16;
constexpr int kTopMargin = 16; // 8 until the frame is set up; the program always sets it up
constexpr int kBottomMargin = 16;
constexpr int kTreeGap = 16;
constexpr int kBannerHeight = 32;

int extent(const BarCell& cell) {
    return std::max(cell.controlWidth, cell.cellWidth);
}
bool isFlexible(const BarCell& cell) {
    return !cell.hasControl && cell.cellWidth == -1;
}

// Lays out one bar from `y`, appending its controls; answers the bar's height.
int layoutBar(std::vector<BarRow>& bar, int clientWidth, int y, std::vector<PlacedControl>& out) {
    int height = 0;
    const PlacedControl* previous = out.empty() ? nullptr : &out.back();
    int previousX = previous ? previous->x : 0;
    int previousY = previous ? previous->y : 0;
    for (BarRow& row : bar) {
        int tallest = 0;
        int fixedWidth = 0;
        int flexibleCount = 0;
        for (const BarCell& cell : row.cells) {
            tallest = std::max({tallest, cell.controlHeight, cell.cellHeight});
            if (isFlexible(cell))
                ++flexibleCount;
            else
                fixedWidth += extent(cell);
        }
        const int rowHeight = row.spaceAbove + row.spaceBelow + tallest;
        row.y = y + height;
        for (BarCell& cell : row.cells) {
            if (isFlexible(cell)) {
                cell.cellWidth = (clientWidth - fixedWidth) / flexibleCount;
                cell.controlWidth = cell.cellWidth;
            }
        }
        const int top = row.y + row.spaceAbove;
        const int bottom = row.y + rowHeight - row.spaceBelow;
        int left = 0;
        for (const BarCell& cell : row.cells) {
            const int right = left + extent(cell);
            if (cell.hasControl) {
                int x = left;
                switch (cell.alignment & 3) {
                case 1:
                    x = right - cell.controlWidth;
                    break;
                case 2:
                    x = (left + right - cell.controlWidth) / 2;
                    break;
                case 3:
                    x = previousX;
                    break;
                default:
                    break;
                }
                int controlY = top;
                switch (cell.alignment & 12) {
                case 4:
                    controlY = bottom - cell.controlHeight;
                    break;
                case 8:
                    controlY = (top + bottom - cell.controlHeight) / 2;
                    break;
                case 12:
                    controlY = previousY;
                    break;
                default:
                    break;
                }
                out.push_back(
                    {cell.orderIndex, x, controlY, cell.controlWidth, cell.controlHeight});
                previousX = x;
                previousY = controlY;
            }
            left = right;
        }
        height += rowHeight;
    }
    return height;
}

} // namespace

BarLayout LayoutBars(std::vector<BarRow>& topBar, std::vector<BarRow>& bottomBar, int clientWidth,
                     int bodyHeight) {
    BarLayout layout;
    layout.topBarHeight = layoutBar(topBar, clientWidth, 0, layout.controls);
    layout.bottomBarHeight =
        layoutBar(bottomBar, clientWidth, layout.topBarHeight + bodyHeight, layout.controls);
    layout.clientHeight = layout.topBarHeight + bodyHeight + layout.bottomBarHeight;
    return layout;
}

SheetGeometry ComputeSheetGeometry(int largestPageWidth, int largestPageHeight, int treeWidth) {
    SheetGeometry geometry;
    geometry.clientWidth = largestPageWidth + kRightMargin + kTreeGap + kLeftMargin + treeWidth;
    const int bodyHeight = largestPageHeight + kTopMargin + kBannerHeight + kBottomMargin;

    const auto button = [](int orderIndex) {
        BarCell cell;
        cell.orderIndex = orderIndex;
        cell.hasControl = true;
        cell.alignment = kAlignCentreBoth;
        cell.controlWidth = kSheetButtonWidth;
        cell.controlHeight = kSheetButtonHeight;
        cell.cellWidth = 116;
        cell.cellHeight = 8;
        return cell;
    };
    BarCell flexible;
    flexible.cellWidth = -1;
    BarCell spacer;
    spacer.cellWidth = 16;
    BarCell animator; // the banner animator: an invisible control of size 0 x 0
    animator.orderIndex = 3;
    animator.hasControl = true;
    animator.alignment = kAlignCentreBoth;
    std::vector<BarRow> top;
    std::vector<BarRow> bottom{
        BarRow{0, 16, {flexible, button(0), button(1), BarCell{}, spacer, animator}, 0}};
    const BarLayout bars = LayoutBars(top, bottom, geometry.clientWidth, bodyHeight);
    geometry.clientHeight = bars.clientHeight;

    const int pageX = kLeftMargin + treeWidth + kTreeGap;
    const int bannerY = kTopMargin + bars.topBarHeight;
    geometry.banner = {pageX, bannerY, largestPageWidth, kBannerHeight};
    geometry.pageArea = {pageX, bannerY + kBannerHeight, largestPageWidth, largestPageHeight};
    const int treeBottom = geometry.clientHeight - kBottomMargin - bars.bottomBarHeight;
    geometry.tree = {kLeftMargin, bannerY, treeWidth, treeBottom - bannerY};
    for (const PlacedControl& control : bars.controls) {
        const Rect rect{control.x, control.y, control.width, control.height};
        if (control.orderIndex == 0)
            geometry.okButton = rect;
        else if (control.orderIndex == 1)
            geometry.cancelButton = rect;
    }
    return geometry;
}

ColourRef InterpolateColour(ColourRef a, ColourRef b, unsigned c, unsigned d) {
    ColourRef result = 0;
    for (unsigned shift = 0; shift < 24; shift += 8) {
        const unsigned from = (a >> shift) & 0xFFu;
        const unsigned to = (b >> shift) & 0xFFu;
        result |= ((from * (d - c) + to * c) / d) << shift;
    }
    return result;
}

std::vector<ColourRef> GradientColumns(ColourRef start, ColourRef end, int width) {
    std::vector<ColourRef> columns;
    for (int x = 0; x < width; ++x)
        columns.push_back(InterpolateColour(start, end, unsigned(x), unsigned(width)));
    return columns;
}

int BannerPhase(std::uint64_t tickMilliseconds) {
    const double angle = double(tickMilliseconds) * 0.0005 * 3.14159265;
    return static_cast<int>(std::sin(angle) * 128 + 128);
}

std::pair<ColourRef, ColourRef> AnimatedGradient(int phase) {
    const unsigned p = unsigned(std::clamp(phase, 0, 256));
    return {InterpolateColour(0x80FF80, 0xFF8080, p, 256),
            InterpolateColour(0xFF8080, 0xFFFF80, p, 256)};
}

} // namespace velkor
