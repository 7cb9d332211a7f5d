// The linker proper: combines the segments of parsed modules the way DOS linkers do, lays them
// out, resolves symbols, applies fixups and produces a Program (load image, relocations, entry
// and stack). Messages go to a Diagnostics list; link() returns nothing when any error occurred.
// Layout rules: segments combine by name and class (PUBLIC and STACK concatenated with each
// part's alignment, COMMON overlaid, PRIVATE never combined, AT segments only give a frame);
// classes follow in order of first appearance (or the DOSSEG order when a module asks for it);
// a group's frame is that of its lowest segment.
#pragma once

#include "debuginfo/debug_info.h"
#include "on/object.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace velkor::on {

class Diagnostics {
public:
    void error(const std::string& text);
    void warning(const std::string& text);
    // An indented continuation line under the previous message (lists of names).
    void detail(const std::string& text);
    const std::vector<std::string>& lines() const { return lines_; }
    int errors() const { return errors_; }
    int warnings() const { return warnings_; }

private:
    std::vector<std::string> lines_;
    int errors_ = 0, warnings_ = 0;
};

struct OutSegment {
    std::string name, cls;
    uint32_t start = 0; // address from the start of the load image
    uint32_t length = 0;
    uint16_t frame = 0; // paragraph: relative to the load image, or the fixed one of AT segments
    bool absolute = false;
    uint8_t combine = 0;
    std::string group; // the group it belongs to, if any
};

struct OutGroup {
    std::string name;
    uint16_t frame = 0;
};

struct OutPublic {
    std::string name;
    uint16_t frame = 0;
    uint16_t offset = 0;
    bool absolute = false;
    std::string module; // object file
};

// One source line's code as laid out: offset up to end (exclusive) from the block's frame.
struct OutLine {
    int line = 0;
    uint16_t offset = 0;
    uint32_t end = 0;
};

// The lines of one source file in one segment of one object, in offset order.
struct OutLineBlock {
    std::string object;  // the object file
    std::string source;  // the source file, as the object names it
    std::string segment; // the segment's name
    uint16_t frame = 0;  // the paragraph the code runs in: its group's, else its segment's
    std::vector<OutLine> lines;
};

// A named place from the objects' debug information, relocated like the publics.
struct OutDebugSymbol {
    debuginfo::SymbolKind kind = debuginfo::SymbolKind::Label;
    std::string name;
    uint16_t frame = 0;
    uint16_t offset = 0;
    std::string type;
    uint32_t size = 0;
    uint32_t count = 1;
};

struct Relocation {
    uint16_t offset = 0;
    uint16_t segment = 0;
};

struct Program {
    std::vector<uint8_t> image; // load image up to its last initialised byte
    uint32_t memory_size = 0;   // the whole program, uninitialised space included
    uint32_t lowest_data = 0;   // address of the first initialised byte
    std::vector<Relocation> relocations;
    std::vector<std::string> relocation_sites; // the first few, as "CODE:0005 in a.obj"
    bool has_stack = false;
    uint16_t ss = 0, sp = 0;
    bool has_start = false;
    uint16_t cs = 0, ip = 0;
    std::vector<OutSegment> segments; // in layout order; AT segments last
    std::vector<OutGroup> groups;
    std::vector<OutPublic> publics; // in order of definition
    // Debug information, when any object carried line numbers or named places (AT segments
    // have none: they are not part of the image).
    bool has_debug_info = false;
    std::vector<OutLineBlock> line_blocks;
    std::vector<OutDebugSymbol> debug_symbols;
};

struct LinkOptions {
    bool com = false; // a .COM image is wanted: no stack segment needed
};

std::optional<Program> link(std::span<const Module> modules, const LinkOptions& options,
                            Diagnostics& diag);

} // namespace velkor::on
