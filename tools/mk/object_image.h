// The object file's content as the assembler produces it: data records with their fixups
// (ObjectImage, filled while the last pass emits code and data), and the module description
// (segments, groups, externals, publics, start address) that write_object() turns into OMF
// records through the omf record layer: THEADR, LNAMES, SEGDEF, GRPDEF, EXTDEF, PUBDEF,
// LEDATA/LIDATA with FIXUPP, MODEND. With debug information, the source files' line numbers
// (a THEADR naming each file, then its LINNUM records) and the named places (COMENT class C6h)
// come after the data, before MODEND: see omf/debug_records.h.
#pragma once

#include "omf/debug_records.h"
#include "omf/record.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace velkor::mk {

// A location the linker must patch. Indices are 0-based into the module's segments, groups
// or externals; the writer turns them into OMF's 1-based indices.
struct PendingFixup {
    uint32_t offset = 0; // within the record (or instruction/data bytes before placement)
    omf::Location location = omf::Location::Offset;
    bool self_relative = false;
    omf::Target target = omf::Target::Segment;
    unsigned target_index = 0;
    omf::Frame frame = omf::Frame::Target;
    unsigned frame_index = 0;
};

struct DataRecord {
    int segment = 0;
    uint32_t offset = 0;
    bool iterated = false; // LIDATA: data holds the iterated blocks
    std::vector<uint8_t> data;
    std::vector<PendingFixup> fixups; // LEDATA only; offsets within data
};

class ObjectImage {
public:
    void clear();
    // Enumerated bytes at segment:offset; merged into the segment's open record when they
    // follow it and fit. fixups' offsets are relative to bytes.
    void append(int segment, uint32_t offset, std::span<const uint8_t> bytes,
                std::span<const PendingFixup> fixups);
    // One LIDATA record whose body (after the offset field) is blocks.
    void iterated(int segment, uint32_t offset, std::vector<uint8_t> blocks);
    const std::vector<DataRecord>& records() const { return records_; }

private:
    std::vector<DataRecord> records_;
    std::vector<int> open_record_; // per segment: index of its last LEDATA, or -1
};

// The code of one source line: bytes begin up to end of a segment (0-based index).
struct LineCode {
    int file = 0; // index into the table's files
    int line = 0;
    int segment = 0;
    uint32_t begin = 0, end = 0;
    bool operator==(const LineCode&) const = default;
};

// Where each source line's code went, collected while the last pass emits instructions.
class LineTable {
public:
    void clear();
    // Bytes begin up to end of segment are code of file's line. A run that continues the one
    // recorded last (same line and file, same segment, touching) is joined to it: a macro
    // call's expansion is one run of its call's line.
    void add(const std::string& file, int line, int segment, uint32_t begin, uint32_t end);
    const std::vector<std::string>& files() const { return files_; }
    const std::vector<LineCode>& code() const { return code_; }

private:
    std::vector<std::string> files_;
    std::vector<LineCode> code_;
};

struct ModuleSegment {
    std::string name;
    std::string class_name;
    omf::Align align = omf::Align::Para;
    omf::Combine combine = omf::Combine::Private;
    bool at = false;
    uint16_t at_frame = 0;
    uint32_t length = 0; // up to 0x10000
};

struct ModuleGroup {
    std::string name;
    std::vector<int> segments;
};

struct ModulePublic {
    std::string name;
    int segment = -1; // -1: absolute (a constant)
    uint32_t offset = 0;
};

struct StartAddress {
    int segment = 0;
    uint32_t offset = 0;
    int group = -1;
};

struct ModuleDescription {
    std::string name;
    bool dosseg = false; // a COMENT asking for the DOS segment order
    std::vector<ModuleSegment> segments;
    std::vector<ModuleGroup> groups;
    std::vector<std::string> externs;
    std::vector<ModulePublic> publics;
    std::optional<StartAddress> start;
    // Debug information, written only when debug_info is set.
    bool debug_info = false;
    LineTable lines;
    std::vector<omf::DebugSymbolEntry> symbols; // segment_index: 1-based, as in the records
};

std::vector<uint8_t> write_object(const ModuleDescription& module, const ObjectImage& image);

} // namespace velkor::mk
