// Text mode 3 and mode 13h over video memory and the BIOS data area.
#include "machine/video.h"

#include "machine/bios_data.h"
#include "machine/font8x8.h"

#include <algorithm>
#include <cstdio>

namespace velkor::machine {

namespace {

// The sixteen text colours, then a grey ramp, then hues at three brightnesses: the start-up
// palette of mode 13h in spirit (its first sixteen entries are the text colours).
std::array<Rgb, 256> start_palette() {
    std::array<Rgb, 256> p{};
    static constexpr Rgb kText[16] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                      {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                      {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                      {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
    std::copy(std::begin(kText), std::end(kText), p.begin());
    for (int i = 0; i < 16; ++i) {
        const auto level = static_cast<uint8_t>(i * 63 / 15);
        p[16 + i] = {level, level, level};
    }
    // 24 hues around the colour wheel, nine shades each.
    for (int i = 32; i < 248; ++i) {
        const int hue = (i - 32) % 24, shade = (i - 32) / 24;
        const int step = hue % 4 * 16; // 0, 16, 32, 48 along each edge of the wheel
        int r = 0, g = 0, b = 0;
        switch (hue / 4) {
        case 0:
            r = 63, g = step;
            break;
        case 1:
            r = 63 - step, g = 63;
            break;
        case 2:
            g = 63, b = step;
            break;
        case 3:
            g = 63 - step, b = 63;
            break;
        case 4:
            b = 63, r = step;
            break;
        default:
            b = 63 - step, r = 63;
            break;
        }
        const int scale = 63 - shade * 6;
        p[static_cast<size_t>(i)] = {static_cast<uint8_t>(r * scale / 63),
                                     static_cast<uint8_t>(g * scale / 63),
                                     static_cast<uint8_t>(b * scale / 63)};
    }
    return p;
}

uint16_t bda_word(const x86::Memory& m, uint16_t off) {
    return m.read16(bios::kSegment, off);
}

} // namespace

Video::Video(x86::Memory& memory) : memory_(memory), palette_(start_palette()) {}

uint8_t Video::mode() const {
    return memory_.read8(bios::kSegment, bios::kVideoMode) & 0x7F;
}

void Video::set_mode(uint8_t requested) {
    const bool keep_memory = (requested & 0x80) != 0;
    const uint8_t mode = (requested & 0x7F) == kGraphicsMode ? kGraphicsMode : kTextMode;
    memory_.write8(bios::kSegment, bios::kVideoMode, mode);
    memory_.write16(bios::kSegment, bios::kColumns,
                    mode == kGraphicsMode ? kGraphicsColumns : kTextColumns);
    memory_.write16(bios::kSegment, bios::kPageSize, mode == kGraphicsMode ? 0 : kTextPageBytes);
    memory_.write8(bios::kSegment, bios::kRowsMinusOne, kTextRows - 1);
    memory_.write16(bios::kSegment, bios::kCrtcPort, 0x3D4);
    set_cursor_shape(0x0607);
    set_active_page(0);
    for (int page = 0; page < kTextPages; ++page)
        set_cursor(page, {});
    if (keep_memory)
        return;
    if (mode == kGraphicsMode) {
        for (uint32_t i = 0; i < kGraphicsWidth * kGraphicsHeight; ++i)
            memory_.write8(kGraphicsSegment * 16u + i, 0);
        palette_ = start_palette();
    } else {
        for (int page = 0; page < kTextPages; ++page)
            for (int row = 0; row < kTextRows; ++row)
                for (int column = 0; column < kTextColumns; ++column)
                    set_cell(page, row, column, Cell{});
    }
}

int Video::active_page() const {
    return memory_.read8(bios::kSegment, bios::kActivePage) % kTextPages;
}

void Video::set_active_page(int page) {
    page = std::clamp(page, 0, kTextPages - 1);
    memory_.write8(bios::kSegment, bios::kActivePage, static_cast<uint8_t>(page));
    memory_.write16(bios::kSegment, bios::kPageStart, static_cast<uint16_t>(page * kTextPageBytes));
}

CursorPosition Video::cursor(int page) const {
    // The program may have written anything here: keep the cursor on the screen.
    const uint16_t at =
        bda_word(memory_, static_cast<uint16_t>(bios::kCursorPosition + (page % kTextPages) * 2));
    return {std::min<int>(at >> 8, kTextRows - 1), std::min<int>(at & 0xFF, columns() - 1)};
}

void Video::set_cursor(int page, CursorPosition at) {
    memory_.write16(bios::kSegment,
                    static_cast<uint16_t>(bios::kCursorPosition + (page % kTextPages) * 2),
                    static_cast<uint16_t>((at.row << 8) | (at.column & 0xFF)));
}

uint16_t Video::cursor_shape() const {
    return bda_word(memory_, bios::kCursorShape);
}

void Video::set_cursor_shape(uint16_t shape) {
    memory_.write16(bios::kSegment, bios::kCursorShape, shape);
}

uint32_t Video::cell_address(int page, int row, int column) const {
    return kTextSegment * 16u + static_cast<uint32_t>(page % kTextPages) * kTextPageBytes +
           static_cast<uint32_t>(row * kTextColumns + column) * 2;
}

Cell Video::cell(int page, int row, int column) const {
    const uint32_t at = cell_address(page, row, column);
    return {memory_.read8(at), memory_.read8(at + 1)};
}

void Video::set_cell(int page, int row, int column, Cell c) {
    if (row < 0 || row >= kTextRows || column < 0 || column >= kTextColumns)
        return;
    const uint32_t at = cell_address(page, row, column);
    memory_.write8(at, c.character);
    memory_.write8(at + 1, c.attribute);
}

void Video::scroll(bool up, int lines, uint8_t attribute, int top, int left, int bottom,
                   int right) {
    bottom = std::min(bottom, kTextRows - 1);
    right = std::min(right, columns() - 1);
    if (top > bottom || left > right)
        return;
    const int height = bottom - top + 1;
    if (lines <= 0 || lines > height)
        lines = height;
    const int page = active_page();
    if (graphics()) {
        // Mode 13h has 25 rows of 8-pixel characters: move pixel rows.
        for (int i = 0; i < height * 8; ++i) {
            const int y = up ? top * 8 + i : bottom * 8 + 7 - i;
            const int from = up ? y + lines * 8 : y - lines * 8;
            const bool inside = up ? from <= bottom * 8 + 7 : from >= top * 8;
            for (int x = left * 8; x < (right + 1) * 8; ++x)
                set_pixel(x, y, inside ? pixel(x, from) : attribute);
        }
        return;
    }
    for (int i = 0; i < height; ++i) {
        const int row = up ? top + i : bottom - i;
        const int from = up ? row + lines : row - lines;
        const bool inside = up ? from <= bottom : from >= top;
        for (int column = left; column <= right; ++column)
            set_cell(page, row, column, inside ? cell(page, from, column) : Cell{' ', attribute});
    }
}

void Video::teletype(int page, uint8_t c, int attribute) {
    CursorPosition at = cursor(page);
    switch (c) {
    case 0x07: // the bell
        return;
    case 0x08:
        if (at.column > 0)
            --at.column;
        break;
    case 0x0D:
        at.column = 0;
        break;
    case 0x0A:
        ++at.row;
        break;
    default:
        if (graphics()) {
            draw_character(at.row, at.column, c,
                           static_cast<uint8_t>(attribute >= 0 ? attribute : kDefaultAttribute));
        } else {
            Cell cell_here = cell(page, at.row, at.column);
            cell_here.character = c;
            if (attribute >= 0)
                cell_here.attribute = static_cast<uint8_t>(attribute);
            set_cell(page, at.row, at.column, cell_here);
        }
        if (++at.column >= columns()) {
            at.column = 0;
            ++at.row;
        }
        break;
    }
    if (at.row == kTextRows) {
        // The new line takes the attribute of the cell the cursor leaves, as the BIOS does.
        const uint8_t fill = graphics() ? 0 : cell(page, kTextRows - 1, 0).attribute;
        if (page == active_page())
            scroll(true, 1, fill, 0, 0, kTextRows - 1, columns() - 1);
        at.row = kTextRows - 1;
    }
    set_cursor(page, at);
}

void Video::draw_character(int row, int column, uint8_t c, uint8_t colour) {
    const Glyph& glyph = font8x8()[c];
    for (int y = 0; y < kGlyphSize; ++y)
        for (int x = 0; x < kGlyphSize; ++x)
            set_pixel(column * kGlyphSize + x, row * kGlyphSize + y,
                      (glyph[y] & (0x80 >> x)) != 0 ? colour : 0);
}

uint8_t Video::read_character(int row, int column) const {
    Glyph shown{};
    for (int y = 0; y < kGlyphSize; ++y)
        for (int x = 0; x < kGlyphSize; ++x)
            if (pixel(column * kGlyphSize + x, row * kGlyphSize + y) != 0)
                shown[y] |= static_cast<uint8_t>(0x80 >> x);
    const auto& font = font8x8();
    const auto found = std::find(font.begin(), font.end(), shown);
    return found == font.end() ? 0 : static_cast<uint8_t>(found - font.begin());
}

uint8_t Video::pixel(int x, int y) const {
    if (x < 0 || x >= kGraphicsWidth || y < 0 || y >= kGraphicsHeight)
        return 0;
    return memory_.read8(kGraphicsSegment * 16u + static_cast<uint32_t>(y * kGraphicsWidth + x));
}

void Video::set_pixel(int x, int y, uint8_t colour) {
    if (x < 0 || x >= kGraphicsWidth || y < 0 || y >= kGraphicsHeight)
        return;
    memory_.write8(kGraphicsSegment * 16u + static_cast<uint32_t>(y * kGraphicsWidth + x), colour);
}

bool Video::port_out(uint16_t port, uint8_t value) {
    switch (port) {
    case 0x3C7:
        dac_read_index_ = value;
        dac_component_ = 0;
        return true;
    case 0x3C8:
        dac_write_index_ = value;
        dac_component_ = 0;
        return true;
    case 0x3C9: {
        Rgb& entry = palette_[static_cast<size_t>(dac_write_index_)];
        uint8_t* parts[] = {&entry.red, &entry.green, &entry.blue};
        *parts[dac_component_] = value & 0x3F;
        if (++dac_component_ == 3) {
            dac_component_ = 0;
            dac_write_index_ = (dac_write_index_ + 1) & 0xFF;
        }
        return true;
    }
    default:
        return false;
    }
}

std::optional<uint8_t> Video::port_in(uint16_t port) {
    if (port == 0x3C9) {
        const Rgb& entry = palette_[static_cast<size_t>(dac_read_index_)];
        const uint8_t parts[] = {entry.red, entry.green, entry.blue};
        const uint8_t value = parts[dac_component_];
        if (++dac_component_ == 3) {
            dac_component_ = 0;
            dac_read_index_ = (dac_read_index_ + 1) & 0xFF;
        }
        return value;
    }
    if (port == 0x3DA)
        return uint8_t{0x09}; // retrace: programs that wait for it go on at once
    return std::nullopt;
}

std::string Video::text_dump(bool with_attributes) const {
    std::string dump;
    const int page = active_page();
    for (int row = 0; row < kTextRows; ++row) {
        std::string attributes;
        for (int column = 0; column < kTextColumns; ++column) {
            const Cell c = cell(page, row, column);
            // Control characters and the blank glyph 0 show as spaces, the rest as their byte.
            dump += c.character < 0x20 ? ' ' : static_cast<char>(c.character);
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02X", c.attribute);
            attributes += hex;
        }
        dump += '\n';
        if (with_attributes)
            dump += attributes + '\n';
    }
    return dump;
}

} // namespace velkor::machine
