// The debug records an assembler adds for the debugger and the linker reads back: LINNUM (94h)
// line numbers and a COMENT of this toolchain's own class carrying the module's named places.
//
// Line numbers follow the Microsoft convention of the OMF: a LINNUM record names a segment
// (its group index is 0) and holds pairs of a 16-bit line number and a 16-bit offset in that
// segment, where the line's code begins. The source file of a LINNUM record is the one named by
// the THEADR record last seen before it: the module's first THEADR names the module; a writer
// puts one more THEADR, naming the source file, in front of each run of LINNUM records (the
// OMF allows several header records for sources made of several files by INCLUDE). Line number
// 0 marks the first byte after a run of code (data follows, or nothing), so that the last
// line's code has an end.
//
// The named places travel in COMENT records of class COMENT_DEBUG_SYMBOLS (C6h, from the range
// the OMF leaves to users), comment type 80h (kept by object utilities). The body after the
// class is a version byte (1), then entries up to the record's end:
//   kind (byte: 0 label, 1 procedure, 2 variable, 3 segment), segment index (OMF index of the
//   SEGDEF), offset (word), type (name string: byte word dword fword qword tbyte near far, or a
//   structure's name; segment for a segment), size (dword, bytes of one item; a procedure's
//   code; a segment's length), count (dword, items), name (name string).
// Linkers and tools that do not know the class skip it, as they skip every comment they do not
// know.
#pragma once

#include "omf/reader.h"
#include "omf/record.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace velkor::omf {

constexpr uint8_t COMENT_DEBUG_SYMBOLS = 0xC6;

struct LineNumber {
    uint16_t line = 0; // 0: the end of the run of code before it
    uint16_t offset = 0;
    bool operator==(const LineNumber&) const = default;
};

// LINNUM records for one segment (1-based SEGDEF index), split to keep records small.
void write_line_numbers(std::vector<uint8_t>& out, unsigned segment_index,
                        std::span<const LineNumber> lines);

struct LineNumbers {
    unsigned segment_index = 0; // as the record gives it, 1-based
    std::vector<LineNumber> lines;
};
// A LINNUM record's fields; throws Error when it is cut short.
LineNumbers read_line_numbers(const Record& r);

struct DebugSymbolEntry {
    uint8_t kind = 0; // 0 label, 1 procedure, 2 variable, 3 segment
    unsigned segment_index = 0;
    uint16_t offset = 0;
    std::string type;
    uint32_t size = 0;
    uint32_t count = 1;
    std::string name;
    bool operator==(const DebugSymbolEntry&) const = default;
};

void write_debug_symbols(std::vector<uint8_t>& out, std::span<const DebugSymbolEntry> symbols);

// Whether r is a COMENT of the debug-symbol class.
bool is_debug_symbols(const Record& r);
// The entries of such a comment; nullopt when it is not of a version this reader knows or is
// cut short (a comment of another tool that happens to use the same class).
std::optional<std::vector<DebugSymbolEntry>> read_debug_symbols(const Record& r);

} // namespace velkor::omf
