// ModuleBuilder: keeps declarations and writes them in the record order linkers expect.
#include "omf/builder.h"

#include <algorithm>
#include <stdexcept>

namespace velkor::omf {

void write_fixup(RecordWriter& w, const Fixup& f) {
    if (f.at >= 1024)
        throw std::invalid_argument("fixup offset beyond the 10-bit field");
    const auto loc = static_cast<unsigned>(f.location);
    w.byte(static_cast<uint8_t>(0x80 | (f.self_relative ? 0 : 0x40) | loc << 2 | f.at >> 8));
    w.byte(static_cast<uint8_t>(f.at));
    const auto frame = static_cast<unsigned>(f.frame);
    const auto target = static_cast<unsigned>(f.target);
    w.byte(static_cast<uint8_t>(frame << 4 | target));
    if (frame <= 2)
        w.index(f.frame_index);
    w.index(f.target_index);
    w.word(static_cast<uint16_t>(f.displacement));
}

unsigned ModuleBuilder::lname(std::string_view name) {
    auto it = std::find(lnames_.begin(), lnames_.end(), name);
    if (it != lnames_.end())
        return static_cast<unsigned>(it - lnames_.begin()) + 1;
    lnames_.emplace_back(name);
    return static_cast<unsigned>(lnames_.size());
}

unsigned ModuleBuilder::segment(std::string_view name, std::string_view cls, Align align,
                                Combine combine, uint32_t length, uint16_t frame) {
    const unsigned n = lname(name), c = lname(cls);
    segments_.push_back({n, c, align, combine, length, frame});
    return static_cast<unsigned>(segments_.size());
}

unsigned ModuleBuilder::group(std::string_view name, std::vector<unsigned> segments) {
    groups_.push_back({lname(name), std::move(segments)});
    return static_cast<unsigned>(groups_.size());
}

unsigned ModuleBuilder::external(std::string_view name) {
    externals_.emplace_back(name);
    return static_cast<unsigned>(externals_.size());
}

void ModuleBuilder::public_symbol(std::string_view name, unsigned seg, uint16_t offset,
                                  unsigned group) {
    publics_.push_back({std::string(name), seg, group, 0, offset});
}

void ModuleBuilder::absolute_symbol(std::string_view name, uint16_t frame, uint16_t offset) {
    publics_.push_back({std::string(name), 0, 0, frame, offset});
}

void ModuleBuilder::data(unsigned seg, uint16_t offset, std::span<const uint8_t> bytes,
                         std::vector<Fixup> fixups) {
    std::size_t done = 0;
    do {
        const std::size_t n = std::min(MAX_LEDATA, bytes.size() - done);
        RecordWriter w(LEDATA);
        w.index(seg);
        w.word(static_cast<uint16_t>(offset + done));
        w.bytes(bytes.subspan(done, n));
        body_records_.push_back(w.finish());
        RecordWriter fx(FIXUPP);
        for (const Fixup& f : fixups) {
            if (f.at >= done && f.at < done + n) {
                Fixup g = f;
                g.at = static_cast<uint16_t>(f.at - done);
                write_fixup(fx, g);
            }
        }
        if (fx.size() != 0)
            body_records_.push_back(fx.finish());
        done += n;
    } while (done < bytes.size());
}

void ModuleBuilder::lidata(unsigned seg, uint16_t offset, std::span<const uint8_t> blocks,
                           std::vector<Fixup> fixups) {
    RecordWriter w(LIDATA);
    w.index(seg);
    w.word(offset);
    w.bytes(blocks);
    body_records_.push_back(w.finish());
    if (!fixups.empty()) {
        RecordWriter fx(FIXUPP);
        for (const Fixup& f : fixups)
            write_fixup(fx, f);
        body_records_.push_back(fx.finish());
    }
}

void ModuleBuilder::raw(const RecordWriter& w) {
    body_records_.push_back(w.finish());
}

void ModuleBuilder::start(unsigned seg, uint16_t offset, unsigned group) {
    start_ = Start{group ? Frame::Group : Frame::Target, group, Target::Segment, seg, offset};
}

void ModuleBuilder::start_external(unsigned ext, uint16_t disp) {
    start_ = Start{Frame::Target, 0, Target::External, ext, disp};
}

std::vector<uint8_t> ModuleBuilder::finish() const {
    std::vector<uint8_t> out;
    {
        RecordWriter w(THEADR);
        w.name(name_);
        w.finish_into(out);
    }
    if (!lnames_.empty()) {
        RecordWriter w(LNAMES);
        for (const auto& n : lnames_) {
            if (w.size() + n.size() + 1 > MAX_LEDATA) {
                w.finish_into(out);
                w = RecordWriter(LNAMES);
            }
            w.name(n);
        }
        w.finish_into(out);
    }
    for (const Segment& s : segments_) {
        RecordWriter w(SEGDEF);
        w.byte(acbp(s.align, s.combine, s.length == 0x10000));
        if (s.align == Align::Absolute) {
            w.word(s.frame);
            w.byte(0);
        }
        w.word(static_cast<uint16_t>(s.length));
        w.index(s.name);
        w.index(s.cls);
        w.index(0);
        w.finish_into(out);
    }
    for (const Group& g : groups_) {
        RecordWriter w(GRPDEF);
        w.index(g.name);
        for (unsigned s : g.segments) {
            w.byte(0xFF);
            w.index(s);
        }
        w.finish_into(out);
    }
    if (!externals_.empty()) {
        RecordWriter w(EXTDEF);
        for (const auto& n : externals_) {
            if (w.size() + n.size() + 2 > MAX_LEDATA) {
                w.finish_into(out);
                w = RecordWriter(EXTDEF);
            }
            w.name(n);
            w.index(0);
        }
        w.finish_into(out);
    }
    for (const Public& p : publics_) {
        RecordWriter w(PUBDEF);
        w.index(p.group);
        w.index(p.seg);
        if (p.seg == 0)
            w.word(p.frame);
        w.name(p.name);
        w.word(p.offset);
        w.index(0);
        w.finish_into(out);
    }
    for (const auto& r : body_records_)
        out.insert(out.end(), r.begin(), r.end());
    RecordWriter end(MODEND);
    if (start_) {
        end.byte(0xC1); // main module with start address; the address needs fixing up
        const auto frame = static_cast<unsigned>(start_->frame);
        end.byte(static_cast<uint8_t>(frame << 4 | static_cast<unsigned>(start_->target)));
        if (frame <= 2)
            end.index(start_->frame_index);
        end.index(start_->target_index);
        end.word(start_->disp);
    } else {
        end.byte(0x00);
    }
    end.finish_into(out);
    return out;
}

} // namespace velkor::omf
