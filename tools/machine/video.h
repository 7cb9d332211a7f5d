// The display adapter as programs see it: text mode 3 (80x25 cells of character and attribute,
// eight pages at B800:0000, a cursor per page) and mode 13h (320x200 pixels, one byte each, at
// A000:0000, with a 256-entry palette set through the DAC ports 3C8h/3C9h). The state the BIOS
// keeps (mode, cursor, page) lives in the BIOS data area; the cells and pixels live in video
// memory, so a program that writes there directly is shown the same as one that calls INT 10h.
// In mode 13h the BIOS draws text itself: 40 columns by 25 rows of 8x8 cells in pixels, from the
// machine's own character set (font8x8.h).
// A window paints from cell(), framebuffer() and palette(); nothing here draws on the host.
#pragma once

#include "x86/cpu/cpu.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace velkor::machine {

inline constexpr uint16_t kTextSegment = 0xB800;
inline constexpr uint16_t kGraphicsSegment = 0xA000;
inline constexpr int kTextColumns = 80;
inline constexpr int kTextRows = 25;
inline constexpr int kTextPages = 8;
inline constexpr uint16_t kTextPageBytes = 0x1000;
inline constexpr int kGraphicsWidth = 320;
inline constexpr int kGraphicsHeight = 200;
inline constexpr int kGraphicsColumns = 40; // of 8x8 character cells; 25 rows as in text mode
inline constexpr uint8_t kTextMode = 0x03;
inline constexpr uint8_t kGraphicsMode = 0x13;
inline constexpr uint8_t kDefaultAttribute = 0x07; // light grey on black

struct Cell {
    uint8_t character = ' ';
    uint8_t attribute = kDefaultAttribute;
    bool operator==(const Cell&) const = default;
};

struct CursorPosition {
    int row = 0;
    int column = 0;
};

struct Rgb {
    uint8_t red = 0, green = 0, blue = 0; // 0..63, as the DAC holds them
    bool operator==(const Rgb&) const = default;
};

class Video {
public:
    explicit Video(x86::Memory& memory);

    // Mode 3 or 13h (any other number is taken as mode 3); clears the screen unless bit 7 of
    // mode is set, as the BIOS does.
    void set_mode(uint8_t mode);
    uint8_t mode() const;
    bool graphics() const { return mode() == kGraphicsMode; }
    // Character columns of the current mode.
    int columns() const { return graphics() ? kGraphicsColumns : kTextColumns; }

    int active_page() const;
    void set_active_page(int page);
    CursorPosition cursor(int page) const;
    void set_cursor(int page, CursorPosition at);
    CursorPosition cursor() const { return cursor(active_page()); }
    // Start line high, end line low; bit 5 of the start line hides the cursor.
    uint16_t cursor_shape() const;
    void set_cursor_shape(uint16_t shape);
    bool cursor_visible() const { return (cursor_shape() & 0x2000) == 0; }

    Cell cell(int page, int row, int column) const;
    void set_cell(int page, int row, int column, Cell c);
    // The active page's cell.
    Cell cell(int row, int column) const { return cell(active_page(), row, column); }

    // The character at the cursor as teletype output writes it: BEL, BS, CR and LF act, the
    // rest is written (keeping the cell's attribute, or with attribute when given; in mode 13h
    // drawn in colour attribute, light grey when none is given) and the cursor moves on,
    // scrolling the page at its end.
    void teletype(int page, uint8_t c, int attribute = -1);
    // Mode 13h: draws c's glyph into the 8x8 cell at row, column, its pixels in colour and the
    // rest of the cell in colour 0, as the BIOS does in 256-colour modes.
    void draw_character(int row, int column, uint8_t c, uint8_t colour);
    // Mode 13h: the first character, from 0 up, whose glyph the cell's non-zero pixels form;
    // 0 when none does (so also for an empty cell).
    uint8_t read_character(int row, int column) const;
    // Scrolls the window rows top..bottom, columns left..right by lines (0 clears it), up or
    // down, filling with blanks of attribute.
    void scroll(bool up, int lines, uint8_t attribute, int top, int left, int bottom, int right);

    uint8_t pixel(int x, int y) const;
    void set_pixel(int x, int y, uint8_t colour);
    const std::array<Rgb, 256>& palette() const { return palette_; }
    // The DAC's ports: 3C7h/3C8h select an entry for reading/writing, 3C9h moves red, green,
    // blue in turn.
    bool port_out(uint16_t port, uint8_t value);
    std::optional<uint8_t> port_in(uint16_t port);

    // What a snapshot of the machine keeps besides video memory and the BIOS data area.
    struct State {
        std::array<Rgb, 256> palette{};
        int dac_write_index = 0, dac_read_index = 0, dac_component = 0;
        bool operator==(const State&) const = default;
    };
    State save_state() const {
        return {palette_, dac_write_index_, dac_read_index_, dac_component_};
    }
    void restore_state(const State& state) {
        palette_ = state.palette;
        dac_write_index_ = state.dac_write_index;
        dac_read_index_ = state.dac_read_index;
        dac_component_ = state.dac_component;
    }

    // The active page as 25 lines of 80 characters; with attributes, each line is followed by
    // a line of 80 two-digit hexadecimal attributes.
    std::string text_dump(bool with_attributes = false) const;

private:
    uint32_t cell_address(int page, int row, int column) const;

    x86::Memory& memory_;
    std::array<Rgb, 256> palette_{};
    int dac_write_index_ = 0;
    int dac_read_index_ = 0;
    int dac_component_ = 0;
};

} // namespace velkor::machine
