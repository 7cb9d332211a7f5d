// FIXUPP subrecord decoding with thread resolution, and LIDATA repeat-block expansion.
// Layouts follow the Intel/TIS OMF 1.1 descriptions of FIXUPP and LIDATA.
#include "omf/fields.h"

#include <string>

namespace velkor::omf {

namespace {

bool valid_location(uint8_t loc) {
    return loc <= 5 || loc == 9 || loc == 11 || loc == 13;
}

bool frame_has_index(uint8_t method) {
    return method <= 2;
}

void check_frame_method(const Record& r, std::size_t pos, uint8_t method) {
    if (method == 3)
        throw r.error_at(pos, "absolute frame numbers (F3) are not supported");
    if (method > 5)
        throw r.error_at(pos, "invalid frame method F" + std::to_string(method));
}

void check_target_method(const Record& r, std::size_t pos, uint8_t method) {
    if ((method & 3) == 3)
        throw r.error_at(pos, "absolute target frames (T3/T7) are not supported");
}

} // namespace

std::vector<FixupEntry> decode_fixupp(const Record& r, FixupThreads& threads) {
    std::vector<FixupEntry> out;
    FieldReader f(r);
    while (!f.at_end()) {
        FixupEntry e;
        e.pos = f.pos();
        const uint8_t first = f.byte();
        if (!(first & 0x80)) {
            // Thread: 0 D 0 Method(3) Thred(2)
            e.is_thread = true;
            e.thread_is_frame = first & 0x40;
            e.thread_number = first & 3;
            const uint8_t method = (first >> 2) & 7;
            if (e.thread_is_frame) {
                check_frame_method(r, e.pos, method);
                e.frame_method = method;
                if (frame_has_index(method))
                    e.frame_index = f.index();
                threads.frame[e.thread_number] = {true, method, e.frame_index};
            } else {
                e.target_method = method & 3;
                check_target_method(r, e.pos, e.target_method);
                e.target_index = f.index();
                threads.target[e.thread_number] = {true, e.target_method, e.target_index};
            }
            out.push_back(e);
            continue;
        }
        // Fixup: 1 M Location(4) Offset(10), then Fix Data, Frame Datum, Target Datum, displacement
        const uint8_t low = f.byte();
        e.segment_relative = first & 0x40;
        const uint8_t loc = (first >> 2) & 0x0F;
        if (!valid_location(loc))
            throw r.error_at(e.pos, "unknown fixup location type " + std::to_string(loc));
        e.location = static_cast<Location>(loc);
        e.data_offset = static_cast<uint16_t>((first & 3) << 8 | low);
        const std::size_t fixdat_pos = f.pos();
        const uint8_t fixdat = f.byte();
        const bool frame_by_thread = fixdat & 0x80;
        const uint8_t frame_field = (fixdat >> 4) & 7;
        const bool target_by_thread = fixdat & 0x08;
        const bool no_displacement = fixdat & 0x04;
        const uint8_t target_field = fixdat & 3;
        if (frame_by_thread) {
            const auto& t = threads.frame[frame_field & 3];
            if (!t.defined)
                throw r.error_at(fixdat_pos, "fixup uses frame thread " +
                                                 std::to_string(frame_field & 3) +
                                                 ", which was never defined");
            e.frame_thread = frame_field & 3;
            e.frame_method = t.method;
            e.frame_index = t.index;
        } else {
            check_frame_method(r, fixdat_pos, frame_field);
            e.frame_method = frame_field;
            if (frame_has_index(frame_field))
                e.frame_index = f.index();
        }
        if (target_by_thread) {
            const auto& t = threads.target[target_field];
            if (!t.defined)
                throw r.error_at(fixdat_pos, "fixup uses target thread " +
                                                 std::to_string(target_field) +
                                                 ", which was never defined");
            e.target_thread = target_field;
            e.target_method = t.method;
            e.target_index = t.index;
        } else {
            check_target_method(r, fixdat_pos, target_field);
            e.target_method = target_field;
            e.target_index = f.index();
        }
        if (!no_displacement)
            e.displacement = f.offset_field();
        out.push_back(e);
    }
    return out;
}

namespace {

struct LidataExpander {
    const Record& r;
    FieldReader f;
    Lidata& out;
    std::size_t max_size;

    void block(int depth) {
        if (depth > 16)
            throw f.error("LIDATA blocks nested deeper than 16 levels");
        const std::size_t block_pos = f.pos();
        const uint32_t repeat = (r.type & 1) ? f.dword() : f.word();
        const uint16_t blocks = f.word();
        const std::size_t start = out.data.size();
        const std::size_t copies_start = out.copies.size();
        if (blocks == 0) {
            const uint8_t n = f.byte();
            const std::size_t body_pos = f.pos();
            auto content = f.bytes(n);
            if (n != 0) {
                if (out.data.size() + n > max_size)
                    throw r.error_at(block_pos, "LIDATA expands beyond " +
                                                    std::to_string(max_size) + " bytes");
                out.copies.push_back({body_pos, out.data.size(), n});
                out.data.insert(out.data.end(), content.begin(), content.end());
            }
        } else {
            for (unsigned i = 0; i < blocks; ++i)
                block(depth + 1);
        }
        const std::size_t len = out.data.size() - start;
        if (repeat == 0) {
            out.data.resize(start);
            out.copies.resize(copies_start);
            return;
        }
        if (len == 0 || repeat == 1)
            return;
        if (len > (max_size - start) / repeat)
            throw r.error_at(block_pos,
                             "LIDATA expands beyond " + std::to_string(max_size) + " bytes");
        const std::size_t copies_end = out.copies.size();
        out.data.reserve(start + len * repeat);
        for (uint32_t k = 1; k < repeat; ++k) {
            out.data.insert(out.data.end(), out.data.begin() + static_cast<std::ptrdiff_t>(start),
                            out.data.begin() + static_cast<std::ptrdiff_t>(start + len));
            for (std::size_t c = copies_start; c < copies_end; ++c) {
                LidataCopy copy = out.copies[c];
                copy.out_pos += k * len;
                out.copies.push_back(copy);
            }
        }
    }
};

} // namespace

Lidata expand_lidata(const Record& r, std::size_t max_size) {
    Lidata out;
    FieldReader f(r);
    out.segment_index = static_cast<uint16_t>(f.index());
    out.offset = f.offset_field();
    out.data_pos = f.pos();
    LidataExpander x{r, f, out, max_size};
    if (x.f.at_end())
        throw x.f.error("LIDATA has no data block");
    while (!x.f.at_end())
        x.block(1);
    return out;
}

} // namespace velkor::omf
