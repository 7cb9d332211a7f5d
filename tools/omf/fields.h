// Decoders for the two OMF records whose bodies are small languages of their own: FIXUPP
// (thread and fixup subrecords; threads persist across the FIXUPP records of one module, so the
// caller keeps one FixupThreads per module) and LIDATA (nested repeat blocks). The linker and
// the text dump both read these records through here.
#pragma once

#include "omf/reader.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace velkor::omf {

// The four frame threads and four target threads of a module.
struct FixupThreads {
    struct Slot {
        bool defined = false;
        uint8_t method = 0;
        unsigned index = 0;
    };
    std::array<Slot, 4> frame{};
    std::array<Slot, 4> target{};
};

// One FIXUPP subrecord. A thread subrecord sets a thread; a fixup subrecord has its frame and
// target already resolved through the threads (frame_thread / target_thread say which came from
// a thread, for the dump).
struct FixupEntry {
    bool is_thread = false;
    std::size_t pos = 0; // subrecord position within the record body

    // Thread subrecord.
    bool thread_is_frame = false;
    uint8_t thread_number = 0;

    // Fixup subrecord.
    bool segment_relative = true; // M bit: 1 = segment-relative, 0 = self-relative
    Location location = Location::Offset;
    uint16_t data_offset = 0; // offset within the preceding LEDATA/LIDATA's data (10 bits)
    int frame_thread = -1;    // thread number used for the frame, or -1
    int target_thread = -1;   // thread number used for the target, or -1
    uint32_t displacement = 0;

    // Both kinds: the frame method (Frame) for frame threads and fixups' frames, the target
    // method (Target, 0..2) for target threads and fixups' targets, with their index datum.
    uint8_t frame_method = 0;
    unsigned frame_index = 0;
    uint8_t target_method = 0;
    unsigned target_index = 0;
};

// Decodes a FIXUPP (or FIXUPP32) record, updating threads. Throws Error naming the subrecord's
// offset for truncated fields, unknown location types, absolute frames (F3/T3, unsupported) and
// fixups through threads never defined.
std::vector<FixupEntry> decode_fixupp(const Record& r, FixupThreads& threads);

// One run of data bytes copied from the LIDATA body to the expanded image: out[out_pos..+size]
// came from body[body_pos..+size]. Fixups that follow a LIDATA record point into its body and
// apply at every copy.
struct LidataCopy {
    std::size_t body_pos;
    std::size_t out_pos;
    std::size_t size;
};

struct Lidata {
    uint16_t segment_index = 0;
    uint32_t offset = 0;
    std::size_t data_pos = 0; // body position of the first block: fixup offsets count from here
    std::vector<uint8_t> data;
    std::vector<LidataCopy> copies;
};

// Expands a LIDATA (or LIDATA32) record. Throws Error for truncated blocks, nesting deeper than
// 16 levels, or an expansion larger than max_size bytes.
Lidata expand_lidata(const Record& r, std::size_t max_size = 0x10000);

} // namespace velkor::omf
