// One OMF object module as the linker sees it: names resolved, data and fixups tied to their
// segment definitions, threads already applied. parse_object reads the whole module and throws
// omf::Error for anything malformed or unsupported, naming the record and its file offset.
#pragma once

#include "omf/debug_records.h"
#include "omf/reader.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace velkor::on {

struct SegmentDef {
    std::string name, cls;
    uint8_t align = 0;   // omf::Align; 0 = absolute (AT) segment
    uint8_t combine = 0; // omf::Combine numbering (0 private, 2/4/7 public, 5 stack, 6 common)
    uint32_t length = 0;
    uint16_t frame = 0; // paragraph of an AT segment
    std::size_t record_offset = 0;
};

struct GroupDef {
    std::string name;
    std::vector<unsigned> segments; // 0-based SegmentDef indices
};

struct PublicDef {
    std::string name;
    int segment = -1;   // 0-based SegmentDef index; -1 for an absolute symbol
    int group = -1;     // 0-based GroupDef index, or -1
    uint16_t frame = 0; // frame of an absolute symbol
    uint32_t offset = 0;
    bool local = false; // LPUBDEF: visible only to this module
};

struct ExternDef {
    std::string name;
    bool local = false; // LEXTDEF: resolved against this module's LPUBDEF symbols
};

// A frame or target as a fixup or the start address states it: an omf::Frame / omf::Target
// method and the 0-based index of the segment, group or external it names.
struct FixupRef {
    uint8_t frame_method = 5;
    unsigned frame_index = 0;
    uint8_t target_method = 0;
    unsigned target_index = 0;
    uint32_t displacement = 0;
};

struct DataBlock {
    unsigned segment = 0; // 0-based SegmentDef index
    uint32_t offset = 0;
    std::span<const uint8_t> bytes; // into the object file or the module's own storage
    std::size_t record_offset = 0;
};

struct FixupDef {
    unsigned segment = 0; // segment holding the location
    uint32_t offset = 0;  // location offset within that segment (this module's part)
    uint8_t location = 1; // omf::Location
    bool self_relative = false;
    FixupRef ref;
    std::size_t record_offset = 0; // FIXUPP record, for messages
};

// One LINNUM entry: line's code begins at offset of the segment; line 0 marks where a run of
// code ends.
struct LineNumberDef {
    unsigned file = 0;    // index into Module::source_files
    unsigned segment = 0; // 0-based SegmentDef index
    uint16_t line = 0;
    uint32_t offset = 0;
};

struct Module {
    std::string file; // as named on the command line
    std::string name; // from THEADR
    std::vector<SegmentDef> segments;
    std::vector<GroupDef> groups;
    std::vector<ExternDef> externs;
    std::vector<PublicDef> publics;
    std::vector<DataBlock> data;
    std::vector<FixupDef> fixups;
    std::optional<FixupRef> start;
    std::size_t start_record_offset = 0;
    bool dosseg = false; // COMENT class 9E: order segments the DOS way
    // Debug information (omf/debug_records.h): the source files named by the THEADR records
    // before LINNUM records, their line numbers, and the named places (segment_index 0-based).
    std::vector<std::string> source_files;
    std::vector<LineNumberDef> line_numbers;
    std::vector<omf::DebugSymbolEntry> debug_symbols;
    std::vector<std::string> debug_problems;  // LINNUM records left out, and why
    std::deque<std::vector<uint8_t>> storage; // expanded LIDATA
};

// Reads one module from the bytes of an object file. The bytes must outlive the module.
Module parse_object(std::span<const uint8_t> bytes, std::string file);

} // namespace velkor::on
