// ModuleBuilder: writes a whole 16-bit OMF module from declarations, on top of RecordWriter.
// Tests, benchmarks and fuzz seeds use it to make readable objects instead of binary fixtures.
// Declare names, segments, groups, externals and publics in any order (each call returns the
// index the records will carry), add data with its fixups, optionally a start address, then
// finish(): THEADR, LNAMES, SEGDEF, GRPDEF, EXTDEF, PUBDEF, data and FIXUPP records, MODEND.
#pragma once

#include "omf/record.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velkor::omf {

// One fixup as the FIXUPP subrecord will state it explicitly (no threads).
struct Fixup {
    uint16_t at = 0; // offset within the data record it follows
    Location location = Location::Offset;
    bool self_relative = false;
    Frame frame = Frame::Target;
    unsigned frame_index = 0;
    Target target = Target::Segment;
    unsigned target_index = 0;
    uint32_t displacement = 0;

    // Common shapes.
    static Fixup offset_in_segment(uint16_t at, unsigned seg, uint32_t disp = 0) {
        return {at, Location::Offset, false, Frame::Target, 0, Target::Segment, seg, disp};
    }
    static Fixup offset_in_group(uint16_t at, unsigned grp, unsigned seg, uint32_t disp = 0) {
        return {at, Location::Offset, false, Frame::Group, grp, Target::Segment, seg, disp};
    }
    static Fixup segment_base(uint16_t at, unsigned seg) {
        return {at, Location::Base, false, Frame::Target, 0, Target::Segment, seg, 0};
    }
    static Fixup group_base(uint16_t at, unsigned grp) {
        return {at, Location::Base, false, Frame::Target, 0, Target::Group, grp, 0};
    }
    static Fixup near_call(uint16_t at, unsigned ext) {
        return {at, Location::Offset, true, Frame::Target, 0, Target::External, ext, 0};
    }
    static Fixup far_pointer(uint16_t at, unsigned ext) {
        return {at, Location::Pointer, false, Frame::Target, 0, Target::External, ext, 0};
    }
    static Fixup offset_of_external(uint16_t at, unsigned ext) {
        return {at, Location::Offset, false, Frame::Target, 0, Target::External, ext, 0};
    }
};

// Encodes fixups as one FIXUPP subrecord each, appended to w.
void write_fixup(RecordWriter& w, const Fixup& f);

class ModuleBuilder {
public:
    explicit ModuleBuilder(std::string name) : name_(std::move(name)) {}

    // Index of a name in LNAMES, adding it on first use.
    unsigned lname(std::string_view name);
    // A SEGDEF. length 0x10000 sets the Big bit. frame is the paragraph of an AT segment
    // (Align::Absolute).
    unsigned segment(std::string_view name, std::string_view cls, Align align, Combine combine,
                     uint32_t length, uint16_t frame = 0);
    unsigned group(std::string_view name, std::vector<unsigned> segments);
    unsigned external(std::string_view name);
    void public_symbol(std::string_view name, unsigned seg, uint16_t offset, unsigned group = 0);
    // An absolute public (segment index 0, frame number given).
    void absolute_symbol(std::string_view name, uint16_t frame, uint16_t offset);

    // LEDATA records (split at MAX_LEDATA bytes); fixups' offsets are relative to offset and
    // go into the FIXUPP that follows the piece holding them.
    void data(unsigned seg, uint16_t offset, std::span<const uint8_t> bytes,
              std::vector<Fixup> fixups = {});
    // One LIDATA record with the given raw block bytes (repeat count, block count, content).
    void lidata(unsigned seg, uint16_t offset, std::span<const uint8_t> blocks,
                std::vector<Fixup> fixups = {});
    // Any record, placed among the data records in call order (threads, COMENT, odd cases).
    void raw(const RecordWriter& w);

    // MODEND of a main module with start address seg:offset (frame by target's segment, or by
    // group when group is non-zero).
    void start(unsigned seg, uint16_t offset, unsigned group = 0);
    void start_external(unsigned ext, uint16_t disp = 0);

    std::vector<uint8_t> finish() const;

private:
    struct Segment {
        unsigned name, cls;
        Align align;
        Combine combine;
        uint32_t length;
        uint16_t frame;
    };
    struct Group {
        unsigned name;
        std::vector<unsigned> segments;
    };
    struct Public {
        std::string name;
        unsigned seg, group;
        uint16_t frame, offset;
    };
    struct Start {
        Frame frame;
        unsigned frame_index;
        Target target;
        unsigned target_index;
        uint16_t disp;
    };

    std::string name_;
    std::vector<std::string> lnames_;
    std::vector<Segment> segments_;
    std::vector<Group> groups_;
    std::vector<std::string> externals_;
    std::vector<Public> publics_;
    std::vector<std::vector<uint8_t>> body_records_;
    std::optional<Start> start_;
};

} // namespace velkor::omf
