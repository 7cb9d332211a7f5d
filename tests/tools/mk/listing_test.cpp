// The listing: a whole small program against its expected text, then the parts students read
// in it: relocation marks, DUP blocks, equates, the INCLUDE and macro markers, false IF blocks
// under .SFCOND/.LFCOND/.TFCOND, .XLIST, messages after their line, page breaks, the symbol
// table; and odd input that must still give a listing.
#include "assemble_helpers.h"
#include "mk/listing/listing.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace velkor::mk {
namespace {

using test::assemble_text;

const ListingOptions kOptions{"t.asm", "t.asm", "Velkor mk test", "01/02/26 03:04:05"};

std::string listing_of(const std::string& source) {
    return format_listing(assemble_text(source), kOptions);
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The listing row whose source text ends with source (rows are trimmed at the right).
std::string row_ending(const std::string& listing, const std::string& source) {
    for (const auto& line : lines_of(listing))
        if (line.size() >= source.size() &&
            line.compare(line.size() - source.size(), source.size(), source) == 0)
            return line;
    return "(no row for " + source + ")";
}

// The listing's rows between the row of one source text and the row of another.
std::vector<std::string> rows_between(const std::string& listing, const std::string& first,
                                      const std::string& last) {
    const auto lines = lines_of(listing);
    std::vector<std::string> rows;
    bool inside = false;
    for (const auto& line : lines) {
        if (!inside && line.ends_with(first))
            inside = true;
        if (inside)
            rows.push_back(line);
        if (inside && line.ends_with(last))
            break;
    }
    return rows;
}

TEST(Listing, WholeProgram) {
    const std::string source = "\tTITLE\tHello\n"
                               "CR\tEQU\t13\n"
                               "DATA\tSEGMENT\n"
                               "MSG\tDB\t'Hi', CR, '$'\n"
                               "BUF\tDW\t4 DUP (?)\n"
                               "DATA\tENDS\n"
                               "CODE\tSEGMENT\n"
                               "\tASSUME\tCS:CODE, DS:DATA\n"
                               "; start here\n"
                               "START:\tmov\tax, DATA\n"
                               "\tmov\tds, ax\n"
                               "\tmov\tdx, OFFSET MSG\n"
                               "\tmov\tah, 9\n"
                               "\tint\t21h\n"
                               "\tmov\tax, 4C00h\n"
                               "\tint\t21h\n"
                               "CODE\tENDS\n"
                               "\tEND\tSTART\n";
    const std::string expected =
        "Velkor mk test                                                 01/02/26 03:04:05\n"
        "Hello                                                                   Page 1-1\n"
        "\n"
        "\n"
        "                                        TITLE   Hello\n"
        "       = 000D                   CR      EQU     13\n"
        " 0000                           DATA    SEGMENT\n"
        " 0000  48 69 0D 24              MSG     DB      'Hi', CR, '$'\n"
        " 0004  0004[ ???? ]             BUF     DW      4 DUP (?)\n"
        " 000C                           DATA    ENDS\n"
        " 0000                           CODE    SEGMENT\n"
        "                                        ASSUME  CS:CODE, DS:DATA\n"
        "                                ; start here\n"
        " 0000  B8 ---- R                START:  mov     ax, DATA\n"
        " 0003  8E D8                            mov     ds, ax\n"
        " 0005  BA 0000 R                        mov     dx, OFFSET MSG\n"
        " 0008  B4 09                            mov     ah, 9\n"
        " 000A  CD 21                            int     21h\n"
        " 000C  B8 4C00                          mov     ax, 4C00h\n"
        " 000F  CD 21                            int     21h\n"
        " 0011                           CODE    ENDS\n"
        "                                        END     START\n"
        "\fVelkor mk test                                                 01/02/26 03:04:05\n"
        "Hello                                                                   Page 1-2\n"
        "\n"
        "\n"
        "Segments and Groups:\n"
        "\n"
        "                N a m e          Length   Align    Combine  Class\n"
        "\n"
        "CODE  . . . . . . . . . . . . .  0011     PARA     NONE\n"
        "DATA  . . . . . . . . . . . . .  000C     PARA     NONE\n"
        "\n"
        "Symbols:\n"
        "\n"
        "                N a m e          Type     Value    Attr\n"
        "\n"
        "BUF . . . . . . . . . . . . . .  L WORD   0004     DATA Length = 0004\n"
        "CR  . . . . . . . . . . . . . .  Number   000D\n"
        "MSG . . . . . . . . . . . . . .  L BYTE   0000     DATA\n"
        "START . . . . . . . . . . . . .  L NEAR   0000     CODE\n"
        "\n"
        "     18 Source  Lines\n"
        "     18 Total   Lines\n"
        "      6 Symbols\n"
        "\n"
        "  0 Warning Errors\n"
        "  0 Severe  Errors\n";
    EXPECT_EQ(listing_of(source), expected);
}

// Source around one line under test: data and code segments, a group, an external.
std::string program_with(const std::string& data_line, const std::string& code_line) {
    return "EXTRN FARPROC:FAR, EXTVAR:WORD\n"
           "DGROUP GROUP DATA\n"
           "DATA SEGMENT PUBLIC 'DATA'\n"
           "VAR DW 1\n" +
           data_line +
           "\n"
           "DATA ENDS\n"
           "CODE SEGMENT\n"
           "ASSUME CS:CODE, DS:DGROUP\n"
           "START: nop\n" +
           code_line +
           "\n"
           "CODE ENDS\n"
           "END START\n";
}

// Where a row's source text begins.
constexpr std::size_t kSourceColumn = 32;

struct RowCase {
    const char* data_line;
    const char* code_line;
    const char* line; // the line whose row is checked
    const char* row;  // that row's columns before the source text
};

const RowCase kRows[] = {
    // Relocation marks: R for a segment offset, E for an external, ---- for a segment value.
    {"", "mov ax, OFFSET VAR", "mov ax, OFFSET VAR", " 0001  B8 0000 R"},
    {"", "mov ax, VAR", "mov ax, VAR", " 0001  A1 0000 R"},
    {"", "mov ax, DGROUP", "mov ax, DGROUP", " 0001  B8 ---- R"},
    {"", "mov ax, SEG EXTVAR", "mov ax, SEG EXTVAR", " 0001  B8 ---- E"},
    {"", "call FARPROC", "call FARPROC", " 0001  9A 0000 ---- E"},
    {"", "mov bx, EXTVAR", "mov bx, EXTVAR", " 0001  8B 1E 0000 E"},
    {"", "jmp START", "jmp START", " 0001  EB FD"},
    {"", "mov cx, 1234h", "mov cx, 1234h", " 0001  B9 1234"},
    {"", ".386\nmov eax, 12345678h", "mov eax, 12345678h", " 0001  66 B8 12345678"},
    {"P DD START", "", "P DD START", " 0002  0000 ---- R"},
    {"COLOR RECORD HI:1, LO:7\nC1 COLOR <1, 3>", "", "C1 COLOR <1, 3>", " 0002  83"},
    {"W DW VAR, 5", "", "W DW VAR, 5", " 0002  0000 R 0005"},
    {"Q DQ 1", "", "Q DQ 1", " 0002  0000000000000001"},
    {"U DW ?", "", "U DW ?", " 0002  ????"},
    // DUP blocks in brackets, nested, with '?' and relocations inside.
    {"B DB 16 DUP (0)", "", "B DB 16 DUP (0)", " 0002  0010[ 00 ]"},
    {"N DB 2 DUP (1, 3 DUP (?))", "", "N DB 2 DUP (1, 3 DUP (?))", " 0002  0002[ 01 0003[ ?? ] ]"},
    {"R DW 2 DUP (VAR)", "", "R DW 2 DUP (VAR)", " 0002  0002[ 0000 R ]"},
    // Structure fields show their offset in the structure and their initial value.
    {"PT STRUC\nPX DW 1\nPY DB 2 DUP (?)\nPT ENDS", "", "PY DB 2 DUP (?)", " 0002  0002[ ?? ]"},
    {"PT STRUC\nPX DW 1\nPT ENDS", "", "PT ENDS", " 0002"},
    // Lines that place nothing show no offset, also inside a segment.
    {"", "COMMENT *\nin a comment block\n*", "in a comment block", ""},
    {"", "IF 1\nnop\nENDIF", "IF 1", ""},
    {"", "ASSUME ES:NOTHING", "ASSUME ES:NOTHING", ""},
    {"", "; a remark", "; a remark", ""},
    // Equates show their value in place of an offset.
    {"E1 EQU 10h", "", "E1 EQU 10h", "       = 0010"},
    {"E2 = -2", "", "E2 = -2", "       = -0002"},
    {"E3 EQU <[bp+4]>", "", "E3 EQU <[bp+4]>", "       = [bp+4]"},
};

TEST(Listing, RowsShowValuesWithTheirMarks) {
    for (const auto& c : kRows) {
        const std::string listing = listing_of(program_with(c.data_line, c.code_line));
        std::string columns = row_ending(listing, c.line).substr(0, kSourceColumn);
        columns.erase(columns.find_last_not_of(' ') + 1);
        EXPECT_EQ(columns, c.row) << c.line;
    }
}

TEST(Listing, LongByteRunsWrapOntoContinuationRows) {
    const std::string listing = listing_of(program_with("S DB 'ABCDEFGHIJKL', 0", ""));
    EXPECT_EQ(rows_between(listing, "S DB 'ABCDEFGHIJKL', 0", "DATA ENDS"),
              (std::vector<std::string>{
                  " 0002  41 42 43 44 45 46 47     S DB 'ABCDEFGHIJKL', 0",
                  "       48 49 4A 4B 4C 00",
                  " 000F                           DATA ENDS",
              }));
}

TEST(Listing, ConditionalBlocksFollowSfcondLfcondTfcond) {
    const std::string listing = listing_of("IF 0\n"
                                           "default listed\n"
                                           "ENDIF\n"
                                           ".SFCOND\n"
                                           "IF 0\n"
                                           "suppressed\n"
                                           "ELSE\n"
                                           "taken\n"
                                           "ENDIF\n"
                                           ".TFCOND\n"
                                           "IF 0\n"
                                           "toggled on\n"
                                           "ENDIF\n"
                                           ".TFCOND\n"
                                           "IF 0\n"
                                           "toggled off\n"
                                           "ENDIF\n"
                                           ".LFCOND\n"
                                           "IFDEF NOTHING\n"
                                           "listed again\n"
                                           "ENDIF\n"
                                           "END\n");
    EXPECT_NE(listing.find("  default listed\n"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("suppressed"), std::string::npos) << listing;
    EXPECT_NE(listing.find("  ELSE\n"), std::string::npos) << listing;
    EXPECT_NE(listing.find("  toggled on\n"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("toggled off"), std::string::npos) << listing;
    EXPECT_NE(listing.find("  listed again\n"), std::string::npos) << listing;
    // The "taken" line is assembled: an unknown word there is an error shown after it.
    EXPECT_NE(listing.find("  taken\nt.asm(8): error A2105"), std::string::npos) << listing;
}

TEST(Listing, XlistHidesLinesButNotTheirErrors) {
    const std::string listing = listing_of("CODE SEGMENT\n"
                                           ".XLIST\n"
                                           "hidden: nop\n"
                                           "mov ax, UNKNOWN\n"
                                           ".LIST\n"
                                           "shown: nop\n"
                                           "CODE ENDS\n"
                                           "END\n");
    EXPECT_EQ(listing.find("hidden"), std::string::npos) << listing;
    EXPECT_EQ(listing.find(".XLIST"), std::string::npos) << listing;
    EXPECT_NE(listing.find(" 0001                           mov ax, UNKNOWN\n"
                           "t.asm(4): error A2009: Symbol not defined (UNKNOWN)\n"
                           "                                .LIST\n"
                           " 0001  90                       shown: nop\n"),
              std::string::npos)
        << listing;
    // Hidden lines still count, and the symbols they define are in the table.
    EXPECT_NE(listing.find("HIDDEN  . . . . . . . . . . . .  L NEAR   0000     CODE\n"),
              std::string::npos)
        << listing;
    EXPECT_NE(listing.find("      8 Source  Lines\n"), std::string::npos) << listing;
    EXPECT_NE(listing.find("  0 Warning Errors\n  1 Severe  Errors\n"), std::string::npos);
}

TEST(Listing, MessagesFollowTheirLineAndTheEndOnesComeLast) {
    const std::string listing = listing_of("CODE SEGMENT\n"
                                           "mov al, 999\n"
                                           ".8086 junk\n"
                                           "nop\n");
    EXPECT_NE(listing.find(" 0000                           mov al, 999\n"
                           "t.asm(2): error A2050: Value out of range\n"
                           "                                .8086 junk\n"
                           "t.asm(3): warning A4001: Extra characters on line\n"),
              std::string::npos)
        << listing;
    EXPECT_NE(listing.find("  1 Warning Errors\n  3 Severe  Errors\n"), std::string::npos);
    // Messages about the end of the source follow its last line.
    EXPECT_NE(listing.find(" 0000  90                       nop\n"
                           "t.asm(4): error A2085: End of file, no END directive\n"
                           "t.asm(4): error A2088: Open segments (CODE)\n"),
              std::string::npos)
        << listing;
}

TEST(Listing, SymbolTableNamesKindsAttributesAndLengths) {
    const std::string listing = listing_of("EXTRN EXTPROC:FAR, EXTVAR:BYTE, CNT:ABS\n"
                                           "PUBLIC WORDS, MAIN\n"
                                           "ALIAS EQU <WORDS>\n"
                                           "POINT STRUC\n"
                                           "PX DW ?\n"
                                           "PY DW ?\n"
                                           "POINT ENDS\n"
                                           "DATA SEGMENT BYTE STACK 'STACK'\n"
                                           "WORDS DW 20 DUP (0)\n"
                                           "ORIGIN POINT <>\n"
                                           "DATA ENDS\n"
                                           "BIOS SEGMENT AT 40h\n"
                                           "BIOS ENDS\n"
                                           "CODE SEGMENT PAGE COMMON\n"
                                           "MAIN PROC FAR\n"
                                           "ret\n"
                                           "MAIN ENDP\n"
                                           "SUB1 PROC NEAR\n"
                                           "nop\n"
                                           "ret\n"
                                           "SUB1 ENDP\n"
                                           "CODE ENDS\n"
                                           "END\n");
    const char* rows[] = {
        "ALIAS . . . . . . . . . . . . .  Text     WORDS\n",
        "CNT . . . . . . . . . . . . . .  Number   0000     External\n",
        "EXTPROC . . . . . . . . . . . .  L FAR    0000     External\n",
        "EXTVAR  . . . . . . . . . . . .  L BYTE   0000     External\n",
        "MAIN  . . . . . . . . . . . . .  F PROC   0000     CODE Global Length = 0001\n",
        "SUB1  . . . . . . . . . . . . .  N PROC   0001     CODE Length = 0002\n",
        "ORIGIN  . . . . . . . . . . . .  L POINT  0028     DATA\n",
        "POINT . . . . . . . . . . . . .  Struct   0004\n",
        "WORDS . . . . . . . . . . . . .  L WORD   0000     DATA Global Length = 0014\n",
        "BIOS  . . . . . . . . . . . . .  0000     PARA     AT 0040\n",
        "CODE  . . . . . . . . . . . . .  0003     PAGE     COMMON\n",
        "DATA  . . . . . . . . . . . . .  002C     BYTE     STACK    'STACK'\n",
    };
    for (const char* row : rows)
        EXPECT_NE(listing.find(row), std::string::npos) << row << listing;
    // Structure fields belong to their structure, not the symbol table.
    EXPECT_EQ(listing.find("PX  . ."), std::string::npos) << listing;
}

TEST(Listing, GroupsComeFirstWithTheirSegmentsIndented) {
    const std::string listing = listing_of("DGROUP GROUP DSEG, BSEG\n"
                                           "DSEG SEGMENT WORD PUBLIC 'DATA'\n"
                                           "DSEG ENDS\n"
                                           "BSEG SEGMENT WORD PUBLIC 'BSS'\n"
                                           "BSEG ENDS\n"
                                           "ASEG SEGMENT\n"
                                           "ASEG ENDS\n"
                                           "END\n");
    EXPECT_NE(listing.find("DGROUP  . . . . . . . . . . . .  GROUP\n"
                           "  DSEG  . . . . . . . . . . . .  0000     WORD     PUBLIC   'DATA'\n"
                           "  BSEG  . . . . . . . . . . . .  0000     WORD     PUBLIC   'BSS'\n"
                           "ASEG  . . . . . . . . . . . . .  0000     PARA     NONE\n"),
              std::string::npos)
        << listing;
}

TEST(Listing, IncludedLinesCarryTheirMarker) {
    namespace fs = std::filesystem;
    const velkor::testing::ScratchDir scratch("mk-listing-include");
    const fs::path dir = scratch.path();
    std::ofstream(dir / "defs.inc") << "TEN EQU 10\nbad line here\n";
    const std::string main_text = "INCLUDE defs.inc\nDB TEN\nEND\n";
    TextSource source((dir / "main.asm").string(), main_text);
    AssembleOptions options;
    options.module_name = "main.asm";
    options.want_listing = true;
    const std::string listing = format_listing(assemble(source, options), kOptions);
    const std::string included = (dir / "defs.inc").lexically_normal().string();
    EXPECT_NE(listing.find("                                INCLUDE defs.inc\n"
                           "       = 000A                 C TEN EQU 10\n"
                           "                              C bad line here\n" +
                           included + "(2): error A2105: Unknown instruction or directive (BAD)\n"),
              std::string::npos)
        << listing;
}

// Macro expansion lines: the record keeps their level; the writer marks and filters them.
TEST(Listing, MacroExpansionLinesFollowLallSallXall) {
    AssemblyResult result;
    auto add = [&](int level, MacroListing macros, const std::string& text, bool code) {
        ListingLine line;
        line.line = static_cast<int>(result.listing.size()) + 1;
        line.expansion_level = level;
        line.macros = macros;
        line.text = text;
        if (code)
            line.items.push_back(ListingItem{ListingItem::Kind::Value, {}, false, {0x90}, 0});
        result.listing.push_back(line);
    };
    add(0, MacroListing::CodeOnly, "CALLER", false);
    add(1, MacroListing::CodeOnly, "xall code", true);
    add(1, MacroListing::CodeOnly, "xall comment", false);
    add(2, MacroListing::All, "lall comment", false);
    add(12, MacroListing::All, "deep", true);
    add(1, MacroListing::None, "sall code", true);
    const std::string listing = format_listing(result, kOptions);
    EXPECT_NE(listing.find("       90                     1 xall code\n"), std::string::npos)
        << listing;
    EXPECT_EQ(listing.find("xall comment"), std::string::npos) << listing;
    EXPECT_NE(listing.find("                              2 lall comment\n"), std::string::npos)
        << listing;
    EXPECT_NE(listing.find("       90                     + deep\n"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("sall code"), std::string::npos) << listing;
    EXPECT_NE(listing.find("      1 Source  Lines\n      6 Total   Lines\n"), std::string::npos)
        << listing;
}

TEST(Listing, MacroListingDirectivesAreRecordedOnLaterLines) {
    const AssemblyResult r = assemble_text(".SALL\nnop1:\n.LALL\nnop2:\n.XALL\nnop3:\nEND\n");
    ASSERT_GE(r.listing.size(), 6u);
    EXPECT_EQ(r.listing[1].macros, MacroListing::None);
    EXPECT_EQ(r.listing[3].macros, MacroListing::All);
    EXPECT_EQ(r.listing[5].macros, MacroListing::CodeOnly);
}

TEST(Listing, PageDirectivesBreakPagesAndSections) {
    std::string source = "TITLE Paged\nSUBTTL First part\nPAGE 12,72\n";
    for (int i = 0; i < 10; ++i)
        source += "; filler " + std::to_string(i) + "\n";
    source += "SUBTTL Second part\nPAGE\n; after page\nPAGE +\n; new section\nEND\n";
    const std::string listing = listing_of(source);
    const auto lines = lines_of(listing);
    std::vector<std::string> headings;
    for (const auto& l : lines)
        if (l.find("Page ") != std::string::npos)
            headings.push_back(l);
    // PAGE 12,72 makes the first page end after 12 lines (8 rows below the heading); the
    // width applies from the next heading.
    ASSERT_GE(headings.size(), 4u) << listing;
    EXPECT_EQ(headings[0], "Paged" + std::string(67, ' ') + "Page 1-1");
    EXPECT_EQ(headings[1], "Paged" + std::string(59, ' ') + "Page 1-2");
    EXPECT_NE(listing.find("First part\n\n"), std::string::npos);
    EXPECT_NE(listing.find("Page 1-3\nSecond part\n\n                                ; after page"),
              std::string::npos)
        << listing;
    EXPECT_NE(
        listing.find("Page 2-1\nSecond part\n\n                                ; new section"),
        std::string::npos)
        << listing;
    EXPECT_EQ(std::count(listing.begin(), listing.end(), '\f'),
              static_cast<std::ptrdiff_t>(headings.size() - 1));
}

TEST(Listing, OddInputStillGivesAListing) {
    std::string junk = "CODE SEGMENT\n\tdb\t1\t; tab\x01\x7F\n";
    for (int c = 0; c < 256; ++c)
        if (c != '\n' && c != '\r' && c != 0x1A)
            junk += static_cast<char>(c);
    junk += "\n" + std::string(70000, 'x') + "\n";
    junk += "db " + std::string(3000, '1') + "\n";
    junk += "T DB '" + std::string(2000, 'a') + "'\n";
    junk += "PAGE 5\nPAGE 20,20\nPAGE a,b,c\n";
    const std::string listing = listing_of(junk);
    EXPECT_NE(listing.find(" 0000  01                               db      1       ; tab..\n"),
              std::string::npos)
        << listing.substr(0, 2000);
    EXPECT_NE(listing.find(std::string(1000, 'x') + "\nt.asm(4): error A2092: Line too long\n"),
              std::string::npos);
    // A long string is cut short on its rows rather than filling pages.
    EXPECT_NE(listing.find("       61 ...\n"), std::string::npos) << listing.substr(0, 4000);
    EXPECT_LT(listing.size(), 100000u);
    EXPECT_NE(listing.find("Severe  Errors\n"), std::string::npos);
}

} // namespace
} // namespace velkor::mk
