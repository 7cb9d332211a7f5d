// A program's debug information as the linker writes it beside the executable (NAME.dbg): the
// source files, the segments, where each source line's code is and the named places (labels,
// procedures, variables, segments). Segments are paragraphs from the start of the load image,
// so the debugger adds the segment it loaded the image at.
//
// The file is UTF-8 text, one item per line, fields separated by one blank, numbers in hex:
//   VELKOR-DEBUG 1                               first line: the format and its version
//   file INDEX NAME                              a source file (NAME runs to the line's end)
//   segment NAME CLASS PARAGRAPH LENGTH          a segment of the image (CLASS - when it has
//                                                none); PARAGRAPH is its frame, and a segment
//                                                that is not paragraph-aligned begins inside
//                                                it (its segment symbol has the offset)
//   line FILE LINE PARAGRAPH BEGIN END           the bytes BEGIN up to END of that paragraph are
//                                                the line's code (LINE in decimal)
//   symbol KIND NAME PARAGRAPH OFFSET TYPE SIZE COUNT
//                                                KIND: label proc variable segment; TYPE: byte
//                                                word dword fword qword tbyte near far or a
//                                                structure's name (segment for a segment);
//                                                SIZE the bytes of one item (a procedure: its
//                                                code; a label: 0; a segment: its length),
//                                                COUNT how many (every value of the definition:
//                                                a DUP's length, a string's characters)
// Code and data are given in the frame the program reaches them through: its group's when the
// segment is in a group (DGROUP), else the segment's own.
// Lines of another kind are skipped, so that a later version can add kinds older readers ignore.
#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velkor::debuginfo {

struct Segment {
    std::string name;
    std::string class_name;
    uint16_t paragraph = 0;
    uint32_t length = 0;
    bool operator==(const Segment&) const = default;
};

struct LineCode {
    uint32_t file = 0; // index into DebugInfo::files
    int line = 0;      // 1-based
    uint16_t paragraph = 0;
    uint16_t begin = 0;
    uint32_t end = 0; // exclusive, at most 10000h
    bool operator==(const LineCode&) const = default;
};

enum class SymbolKind : uint8_t { Label, Procedure, Variable, Segment };

struct Symbol {
    SymbolKind kind = SymbolKind::Label;
    std::string name;
    uint16_t paragraph = 0;
    uint16_t offset = 0;
    std::string type;   // lower case: byte word dword ... near far, or a structure's name
    uint32_t size = 0;  // bytes of one item
    uint32_t count = 1; // items
    bool operator==(const Symbol&) const = default;
};

struct DebugInfo {
    std::vector<std::string> files;
    std::vector<Segment> segments;
    std::vector<LineCode> lines;
    std::vector<Symbol> symbols;
    bool operator==(const DebugInfo&) const = default;
};

// NAME.dbg beside NAME.EXE / NAME.COM.
std::filesystem::path debug_file_for(const std::filesystem::path& program);

void write_debug_info(std::ostream& out, const DebugInfo& info);

// The information in text, or nullopt with the reason in error (first line wrong, a field that
// is not a number, a line naming a file that was not listed, ...), line number included.
std::optional<DebugInfo> parse_debug_info(std::string_view text, std::string& error);
// Reads the file; nullopt with the reason when it is missing, unreadable or malformed.
std::optional<DebugInfo> read_debug_info(const std::filesystem::path& file, std::string& error);

std::string_view symbol_kind_name(SymbolKind kind);

} // namespace velkor::debuginfo
