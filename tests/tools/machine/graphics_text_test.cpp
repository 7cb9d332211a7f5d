// Text in mode 13h: the BIOS and DOS output services draw the machine's 8x8 glyphs into pixels,
// keep the cursor in the BIOS data area and scroll the whole picture; and the glyphs themselves.
#include "machine/font8x8.h"
#include "machine/machine.h"
#include "toolchain.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>

using namespace velkor::machine;
using velkor::debug::testing::build_with_mk_and_on;
using velkor::debug::testing::ScratchDir;

namespace {

// Character cells expected to hold a glyph: row, column -> character, colour.
struct DrawnCell {
    int row, column;
    uint8_t character, colour;
};

// Each listed cell shows its glyph in its colour on colour 0; every other pixel is still
// untouched.
void expect_screen(const Video& video, const std::vector<DrawnCell>& cells, uint8_t untouched) {
    std::set<std::pair<int, int>> drawn;
    for (const DrawnCell& cell : cells) {
        drawn.insert({cell.row, cell.column});
        // Both as art: '#' the cell's colour, '.' colour 0, '?' anything else.
        std::string expected, shown;
        const Glyph& glyph = font8x8()[cell.character];
        for (int y = 0; y < kGlyphSize; ++y) {
            for (int x = 0; x < kGlyphSize; ++x) {
                const bool set = (glyph[y] & (0x80 >> x)) != 0;
                expected += set && cell.colour != 0 ? '#' : '.';
                const uint8_t p = video.pixel(cell.column * 8 + x, cell.row * 8 + y);
                shown += p == 0 ? '.' : p == cell.colour ? '#' : '?';
            }
            expected += '\n';
            shown += '\n';
        }
        EXPECT_EQ(shown, expected)
            << "'" << cell.character << "' at row " << cell.row << " column " << cell.column;
    }
    int changed = 0;
    for (int y = 0; y < kGraphicsHeight; ++y)
        for (int x = 0; x < kGraphicsWidth; ++x)
            if (drawn.count({y / 8, x / 8}) == 0 && video.pixel(x, y) != untouched)
                ++changed;
    EXPECT_EQ(changed, 0) << "pixels outside the written cells changed";
}

} // namespace

// A course-style program: a grey picture, "AB" by teletype at row 1 column 2 in yellow, a string
// by 13h that wraps at column 40, and a run of 09h in a colour with bit 7 set that stops at the
// row's end.
TEST(GraphicsText, ProgramLabelsItsPictureThroughTheBios) {
    ScratchDir dir("graphics_text");
    std::ofstream(dir / "prog.asm")
        << ".MODEL SMALL\n.STACK 100h\n.DATA\nmsg DB 'xyz'\n.CODE\nstart:\n"
           "  mov ax,@data\n  mov ds,ax\n  mov ax,0013h\n  int 10h\n"
           "  mov ax,0A000h\n  mov es,ax\n  xor di,di\n  mov cx,64000\n  mov al,20h\n"
           "  cld\n  rep stosb\n"
           "  mov ax,ds\n  mov es,ax\n  mov bp,OFFSET msg\n  mov ax,1301h\n  mov bx,002Ch\n"
           "  mov cx,3\n  mov dx,0326h\n  int 10h\n"
           "  mov ah,2\n  mov bh,0\n  mov dx,0526h\n  int 10h\n"
           "  mov ax,0923h\n  mov bx,008Eh\n  mov cx,5\n  int 10h\n"
           "  mov ah,2\n  mov bh,0\n  mov dx,0102h\n  int 10h\n"
           "  mov ax,0E41h\n  mov bl,0Eh\n  int 10h\n  mov ax,0E42h\n  int 10h\n"
           "  mov ax,4C00h\n  int 21h\nEND start\n";
    ASSERT_TRUE(build_with_mk_and_on(dir.path(), "prog"));
    std::ostringstream out;
    Machine machine;
    machine.dos().set_mirror(&out);
    machine.dos().set_working_folder(dir.path());
    ASSERT_TRUE(machine.load(dir / "prog.exe").ok);
    ASSERT_EQ(machine.run(1'000'000), Stop::Exited) << machine.fault();

    const Video& video = machine.video();
    // In 256 colours BL is the whole colour: bit 7 does not XOR there, as in the BIOS.
    expect_screen(video,
                  {{1, 2, 'A', 0x0E},
                   {1, 3, 'B', 0x0E},
                   {3, 38, 'x', 0x2C},
                   {3, 39, 'y', 0x2C},
                   {4, 0, 'z', 0x2C},
                   {5, 38, '#', 0x8E},
                   {5, 39, '#', 0x8E}},
                  0x20);
    EXPECT_EQ(machine.memory().read16(0x40, 0x50), 0x0104) << "teletype left the cursor after B";
    EXPECT_EQ(out.str(), "xyz##AB");
}

namespace {

class GraphicsTextTest : public ::testing::Test {
protected:
    GraphicsTextTest() {
        machine_.dos().set_mirror(&out_);
        int10(0x0013);
    }
    void int10(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
        cpu_.regs.ax = ax;
        cpu_.regs.bx = bx;
        cpu_.regs.cx = cx;
        cpu_.regs.dx = dx;
        machine_.dos().handle(cpu_, 0x10);
    }
    uint16_t cursor_word() { return machine_.memory().read16(0x40, 0x50); }

    std::ostringstream out_;
    Machine machine_;
    velkor::x86::Cpu8086& cpu_ = machine_.cpu();
    Video& video_ = machine_.video();
};

} // namespace

TEST_F(GraphicsTextTest, TeletypePastTheLastRowScrollsThePictureUpByOneCharacterRow) {
    for (int y = 0; y < kGraphicsHeight; ++y)
        for (int x = 0; x < kGraphicsWidth; ++x)
            video_.set_pixel(x, y, 0x44);
    int10(0x0200, 0, 0, 0x1827); // row 24, column 39
    int10(0x0E51, 0x0A);         // 'Q' in light green, then the wrap scrolls
    EXPECT_EQ(cursor_word(), 0x1800);
    std::vector<DrawnCell> cells = {{23, 39, 'Q', 0x0A}};
    for (int column = 0; column < kGraphicsColumns; ++column)
        cells.push_back({24, column, ' ', 0}); // the new row is colour 0
    expect_screen(video_, cells, 0x44);

    // 08h reads the glyph the non-zero pixels form: the letter, a solid cell as the full block,
    // an empty one as 0; a cell no glyph matches reads as 0 too.
    video_.set_pixel(0, 0, 0);
    const std::pair<uint16_t, uint16_t> reads[] = {
        {0x1727, 'Q'}, {0x1726, 0xDB}, {0x1800, 0}, {0x0000, 0}};
    for (const auto& [at, character] : reads) {
        int10(0x0200, 0, 0, at);
        int10(0x0800);
        EXPECT_EQ(cpu_.regs.ax, character) << "at " << std::hex << at;
    }
}

TEST_F(GraphicsTextTest, DosOutputAndStringsDrawAtTheCursorAndMoveIt) {
    // DOS's console writes through teletype in light grey.
    const std::string text = "Hi\r\n$";
    for (size_t i = 0; i < text.size(); ++i)
        machine_.memory().write8(0x2000, static_cast<uint16_t>(i), static_cast<uint8_t>(text[i]));
    cpu_.regs.ds = 0x2000;
    cpu_.regs.dx = 0;
    cpu_.regs.ax = 0x0900;
    machine_.dos().handle(cpu_, 0x21);
    EXPECT_EQ(cursor_word(), 0x0100);
    // 13h with attributes in the string and the cursor moved: colours per character.
    const uint8_t pairs[] = {'o', 0x21, 'k', 0x22};
    for (size_t i = 0; i < sizeof pairs; ++i)
        machine_.memory().write8(0x2000, static_cast<uint16_t>(0x10 + i), pairs[i]);
    cpu_.regs.es = 0x2000;
    cpu_.regs.bp = 0x10;
    int10(0x1303, 0, 2, 0x0205);
    EXPECT_EQ(cursor_word(), 0x0207);
    expect_screen(video_, {{0, 0, 'H', 7}, {0, 1, 'i', 7}, {2, 5, 'o', 0x21}, {2, 6, 'k', 0x22}},
                  0);
    EXPECT_EQ(out_.str(), "Hi\nok");
}

TEST(Font8x8, PrintableAsciiGlyphsAreDrawnAndAllDifferent) {
    const auto& font = font8x8();
    for (int c = 0x21; c <= 0x7E; ++c)
        EXPECT_NE(font[c], Glyph{}) << "'" << static_cast<char>(c) << "' is empty";
    EXPECT_EQ(font[' '], Glyph{});
    for (int a = 0x20; a <= 0x7E; ++a)
        for (int b = a + 1; b <= 0x7E; ++b)
            EXPECT_NE(font[a], font[b]) << "'" << static_cast<char>(a) << "' and '"
                                        << static_cast<char>(b) << "' look the same";
}
