// Assembles one MASM-dialect source into an OMF object. assemble() runs passes over the
// LineSource until no symbol moves (a phase error is reported when they never settle), keeps
// the diagnostics of the last pass only (earlier passes see forward references), and writes
// the object when that pass found no error.
#pragma once

#include "mk/line_source.h"
#include "mk/messages.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velkor::mk {

struct Diagnostic {
    int line = 0;
    Msg msg = Msg::SyntaxError;
    std::string argument;
    std::string file;    // an INCLUDE file the line is in; empty for the source itself
    int source_line = 0; // the line of the source itself (the INCLUDE line), for ordering
};

// One value of a listing row: a byte, a longer value (shown most significant digit first), '?'
// bytes, or a bracket of a DUP block. The listing writer turns these into the hex column.
struct ListingItem {
    enum class Kind : uint8_t { Value, Unknown, DupOpen, DupClose };
    enum class Mark : uint8_t { None, Relocatable, External }; // what the linker fixes
    Kind kind = Kind::Value;
    Mark mark = Mark::None;
    bool segment_value = false; // a paragraph the linker fills in
    std::vector<uint8_t> bytes; // Value: little-endian, as emitted
    uint32_t count = 0;         // Unknown: how many bytes; DupOpen: the repeat count
};

// Which macro expansion lines the listing shows (.LALL, .SALL, .XALL).
enum class MacroListing : uint8_t { All, None, CodeOnly };

// TITLE, SUBTTL and PAGE lines steer the listing's page headings.
enum class PageControl : uint8_t { None, Title, Subtitle, NewPage, NewSection, PageSize };

struct ListingLine {
    int line = 0;
    std::string file; // the INCLUDE file the line is in; empty for the source itself
    int segment = -1; // the offset column is shown only for lines placed in a segment
    uint32_t offset = 0;
    bool in_structure = false;  // a line of a STRUC definition: offset within the structure
    std::vector<uint8_t> bytes; // the first bytes emitted, as they went into the object
    std::vector<ListingItem> items;
    bool items_cut = false;                // more was emitted than the row shows
    std::optional<int64_t> equated_number; // EQU or = of a number
    std::string equated_text;              // EQU of text
    std::string text;
    int include_level = 0;
    int expansion_level = 0;
    bool listed = true; // false after .XLIST, or a false IF block under .SFCOND
    MacroListing macros = MacroListing::CodeOnly;
    PageControl page_control = PageControl::None;
    std::string page_text; // TITLE or SUBTTL text
    int page_lines = 0;    // PAGE lines,width
    int page_width = 0;
};

// The module as it stands after the last pass, for the listing's closing tables.
struct ListedSegment {
    std::string name;
    uint32_t length = 0;
    int align = 16;      // 1 2 16 256
    std::string combine; // NONE PUBLIC STACK COMMON MEMORY AT xxxx
    std::string class_name;
};

struct ListedGroup {
    std::string name;
    std::vector<int> segments; // indices into ListingTables::segments
};

struct ListedSymbol {
    enum class Kind : uint8_t {
        NearLabel,
        FarLabel,
        NearProcedure,
        FarProcedure,
        Variable,
        Number,
        Text,
        External,
        Structure
    };
    std::string name;
    Kind kind = Kind::Number;
    int type = 0;          // Variable, External: size in bytes (or kTypeNear/kTypeFar values)
    std::string type_name; // a structure's name when the variable is one
    int64_t value = 0;     // offset or number; Structure: its size
    std::string segment;   // the segment of a label or variable
    std::string text;      // Text: the equated text
    int length = 1;        // DUP count of an array; a procedure's size in bytes
    bool is_public = false;
};

struct ListingTables {
    std::vector<ListedSegment> segments;
    std::vector<ListedGroup> groups;
    std::vector<ListedSymbol> symbols; // by name
};

struct AssembleOptions {
    std::string module_name; // THEADR name: the source file's name
    bool want_listing = false;
    // Folders searched for INCLUDE files after the including file's folder and the current one.
    std::vector<std::string> include_dirs;
    // Line numbers and named places for the debugger in the object (see omf/debug_records.h).
    bool debug_info = false;
};

struct AssemblyResult {
    std::vector<Diagnostic> diagnostics; // in source order
    std::vector<std::string> notes;      // %OUT texts
    int errors = 0;
    int warnings = 0;
    int passes = 0;
    std::vector<uint8_t> object; // empty when errors > 0
    std::vector<ListingLine> listing;
    ListingTables tables; // filled when a listing is wanted
};

AssemblyResult assemble(LineSource& source, const AssembleOptions& options);

} // namespace velkor::mk
