// Where each source line's code is: the table that debug information fills (from the line-number
// records the assembler writes and the linker carries) and that the debug session steps and sets
// breakpoints by. Addresses are segment:offset as the program runs, after loading.
#pragma once

#include "debuginfo/debug_info.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velkor::debugsession {

struct CodeAddress {
    uint16_t segment = 0;
    uint16_t offset = 0;
    uint32_t linear() const { return ((uint32_t{segment} << 4) + offset) & 0xFFFFF; }
    bool operator==(const CodeAddress&) const = default;
};

// "0F10:0005".
std::string address_text(CodeAddress at);

struct SourceLine {
    std::string file;
    int line = 0;
    // File names compare as DOS names do, without regard to letter case.
    bool operator==(const SourceLine& other) const;
};

class LineMap {
public:
    // The bytes from offset begin up to (not including) end (at most 10000h) of segment are
    // line's code. A line may
    // own several ranges: a macro call's expansion is the call's line, and the ranges of one
    // line that touch become one.
    void add(std::string_view file, int line, uint16_t segment, uint16_t begin, uint32_t end);
    bool empty() const { return ranges_.empty(); }

    // The line whose code holds the address; nullopt for code without a line.
    std::optional<SourceLine> line_at(CodeAddress at) const;
    // Whether the address is where a run of the line's code begins (its first instruction).
    bool starts_line(CodeAddress at) const;
    // Where each run of the line's code begins, lowest first; empty for a line without code.
    std::vector<CodeAddress> starts_of(std::string_view file, int line) const;
    // The first line at or after line in file that has code; nullopt when none follows.
    std::optional<int> next_line_with_code(std::string_view file, int line) const;
    // The same map with every segment moved by base paragraphs: debug information is written
    // for the image, and the program is loaded at a segment.
    LineMap relocated(uint16_t base) const;

private:
    struct Range {
        uint32_t begin = 0, end = 0; // linear
        uint16_t segment = 0, offset = 0;
        size_t file = 0;
        int line = 0;
    };
    // The range holding the linear address, or nullptr.
    const Range* range_at(uint32_t linear) const;
    // The index of file, without regard to case; files_.size() when unknown.
    size_t file_index(std::string_view file) const;

    std::vector<std::string> files_;
    std::vector<Range> ranges_; // by begin, none overlapping
};

// The line map of a program's debug information, for the image (relocate it after loading).
LineMap line_map_of(const debuginfo::DebugInfo& info);

} // namespace velkor::debugsession
