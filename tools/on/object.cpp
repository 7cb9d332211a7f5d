// parse_object: one pass over the records of a module, checking every index against the tables
// defined so far and tying each FIXUPP to the LEDATA or LIDATA record before it.
#include "on/object.h"

#include "omf/fields.h"

#include <algorithm>
#include <string>

namespace velkor::on {

using omf::FieldReader;
using omf::Record;

namespace {

std::size_t location_size(uint8_t loc) {
    switch (loc) {
    case 0:
    case 4:
        return 1;
    case 1:
    case 2:
    case 5:
        return 2;
    case 3:
        return 4;
    default:
        return 0;
    }
}

// The data record the next FIXUPP subrecords refer to.
struct LastData {
    bool valid = false;
    unsigned segment = 0;
    uint32_t offset = 0;
    std::size_t size = 0;
    bool iterated = false;
    omf::Lidata lidata; // copies, for LIDATA
};

class Parser {
public:
    Parser(std::span<const uint8_t> bytes, Module& m) : bytes_(bytes), m_(m) {}

    void run() {
        if (bytes_.empty())
            throw omf::Error("the file is empty, not an object module", 0);
        const std::vector<Record> records = omf::read_records(bytes_);
        if (records.front().type != omf::THEADR && records.front().type != omf::LHEADR)
            throw records.front().error("not an object module: it must begin with THEADR");
        for (const Record& r : records)
            record(r);
        if (!ended_)
            throw omf::Error("the module ends without a MODEND record at offset " +
                                 omf::hex_offset(bytes_.size()),
                             bytes_.size());
    }

private:
    const std::string& lname(const Record& r, std::size_t pos, unsigned i, const char* what) {
        if (i == 0 || i >= lnames_.size())
            throw r.error_at(pos, std::string(what) + " name index " + std::to_string(i) +
                                      " is not defined by LNAMES");
        return lnames_[i];
    }

    unsigned checked(const Record& r, std::size_t pos, unsigned i, std::size_t count,
                     const char* what, bool zero_ok = false) {
        if ((i == 0 && !zero_ok) || i > count)
            throw r.error_at(pos, std::string(what) + " index " + std::to_string(i) +
                                      " is not defined (" + std::to_string(count) + " so far)");
        return i;
    }

    void record(const Record& r) {
        FieldReader f(r);
        switch (r.type) {
        case omf::THEADR:
        case omf::LHEADR:
            // The first names the module; each one names the source of the line numbers after
            // it.
            source_ = std::string(f.name());
            if (!named_) {
                m_.name = source_;
                named_ = true;
            }
            break;
        case omf::COMENT:
            if (r.body.size() >= 2 && r.body[1] == omf::COMENT_DOSSEG)
                m_.dosseg = true;
            debug_symbols(r);
            break;
        case omf::LINNUM:
            // Line numbers only serve the debugger: a record that does not fit the module is
            // left out with the reason, and the program links as it always did.
            try {
                linnum(r);
            } catch (const omf::Error& e) {
                m_.debug_problems.emplace_back(e.what());
            }
            break;
        case omf::LNAMES:
        case omf::LLNAMES:
            while (!f.at_end())
                lnames_.emplace_back(f.name());
            break;
        case omf::SEGDEF:
            segdef(r, f);
            break;
        case omf::GRPDEF:
            grpdef(r, f);
            break;
        case omf::EXTDEF:
        case omf::LEXTDEF:
            while (!f.at_end()) {
                m_.externs.push_back({std::string(f.name()), r.type == omf::LEXTDEF});
                f.index();
            }
            break;
        case omf::PUBDEF:
        case omf::LPUBDEF:
            pubdef(r, f);
            break;
        case omf::LEDATA:
            ledata(r, f);
            break;
        case omf::LIDATA:
            lidata(r);
            break;
        case omf::FIXUPP:
            fixupp(r);
            break;
        case omf::MODEND:
            modend(r, f);
            break;
        case omf::TYPDEF:
        case omf::LINSYM:
        case omf::VERNUM:
        case omf::VENDEXT:
            break; // debugging and type information: nothing to link
        default:
            if (!omf::record_name(r.type).empty() && (r.type & 1) && r.type >= omf::MODEND32 &&
                r.type <= omf::LINSYM32)
                throw r.error("32-bit records are not supported by this 16-bit linker");
            if (!omf::record_name(r.type).empty())
                throw r.error("this record type is not supported");
            throw r.error("unknown record type");
        }
    }

    void linnum(const Record& r) {
        const omf::LineNumbers numbers = omf::read_line_numbers(r);
        const unsigned seg =
            checked(r, 1, numbers.segment_index, m_.segments.size(), "segment") - 1;
        auto known = std::find(m_.source_files.begin(), m_.source_files.end(), source_);
        if (known == m_.source_files.end())
            known = m_.source_files.insert(known, source_);
        const auto file = static_cast<unsigned>(known - m_.source_files.begin());
        for (const omf::LineNumber& n : numbers.lines) {
            if (n.offset > m_.segments[seg].length)
                throw r.error("line " + std::to_string(n.line) + " at " +
                              omf::hex_offset(n.offset) + " lies beyond the end of segment " +
                              m_.segments[seg].name + " (length " +
                              omf::hex_offset(m_.segments[seg].length) + ")");
            m_.line_numbers.push_back({file, seg, n.line, n.offset});
        }
    }

    // The named places of a debug-symbol comment. One that cannot be read (another tool's
    // comment of the same class) is skipped, as a linker skips comments it does not know.
    void debug_symbols(const Record& r) {
        if (!omf::is_debug_symbols(r))
            return;
        auto symbols = omf::read_debug_symbols(r);
        if (!symbols)
            return;
        for (const omf::DebugSymbolEntry& s : *symbols)
            if (s.segment_index > m_.segments.size())
                return;
        for (omf::DebugSymbolEntry& s : *symbols) {
            --s.segment_index;
            m_.debug_symbols.push_back(std::move(s));
        }
    }

    void segdef(const Record& r, FieldReader& f) {
        SegmentDef s;
        s.record_offset = r.offset;
        const uint8_t acbp = f.byte();
        s.align = acbp >> 5;
        s.combine = (acbp >> 2) & 7;
        if (s.align > 5)
            throw r.error_at(0,
                             "segment alignment " + std::to_string(s.align) + " is not supported");
        if (acbp & 1)
            throw r.error_at(0, "32-bit (USE32) segments are not supported");
        if (s.combine == 1 || s.combine == 3)
            throw r.error_at(0, "combine type " + std::to_string(s.combine) + " is not supported");
        if (s.align == 0) {
            s.frame = f.word();
            f.byte();
        }
        const std::size_t length_pos = f.pos();
        s.length = f.word();
        if (acbp & 2) {
            if (s.length != 0)
                throw r.error_at(length_pos, "a big (64K) segment must give length 0");
            s.length = 0x10000;
        }
        std::size_t pos = f.pos();
        s.name = lname(r, pos, f.index(), "segment");
        pos = f.pos();
        s.cls = lname(r, pos, f.index(), "class");
        f.index(); // overlay name: ignored, as by DOS linkers
        m_.segments.push_back(std::move(s));
    }

    void grpdef(const Record& r, FieldReader& f) {
        GroupDef g;
        g.name = lname(r, f.pos(), f.index(), "group");
        while (!f.at_end()) {
            const std::size_t pos = f.pos();
            if (f.byte() != 0xFF)
                throw r.error_at(pos, "group component kind other than a segment index (FF)");
            const std::size_t ipos = f.pos();
            g.segments.push_back(checked(r, ipos, f.index(), m_.segments.size(), "segment") - 1);
        }
        m_.groups.push_back(std::move(g));
    }

    void pubdef(const Record& r, FieldReader& f) {
        std::size_t pos = f.pos();
        const unsigned grp = checked(r, pos, f.index(), m_.groups.size(), "group", true);
        pos = f.pos();
        const unsigned seg = checked(r, pos, f.index(), m_.segments.size(), "segment", true);
        uint16_t frame = 0;
        if (seg == 0)
            frame = f.word();
        if (f.at_end())
            throw f.error("PUBDEF names no symbol");
        while (!f.at_end()) {
            PublicDef p;
            p.name = std::string(f.name());
            p.offset = f.word();
            f.index();
            p.segment = static_cast<int>(seg) - 1;
            p.group = static_cast<int>(grp) - 1;
            p.frame = frame;
            p.local = r.type == omf::LPUBDEF;
            m_.publics.push_back(std::move(p));
        }
    }

    void check_extent(const Record& r, unsigned seg, uint32_t offset, std::size_t size) {
        const SegmentDef& s = m_.segments[seg];
        if (offset + size > s.length)
            throw r.error("data at " + omf::hex_offset(offset) + ".." +
                          omf::hex_offset(offset + size) + " lies beyond the end of segment " +
                          s.name + " (length " + omf::hex_offset(s.length) + ")");
    }

    void ledata(const Record& r, FieldReader& f) {
        const std::size_t pos = f.pos();
        const unsigned seg = checked(r, pos, f.index(), m_.segments.size(), "segment") - 1;
        const uint32_t offset = f.word();
        const auto data = f.rest();
        check_extent(r, seg, offset, data.size());
        m_.data.push_back({seg, offset, data, r.offset});
        last_ = LastData{true, seg, offset, data.size(), false, {}};
    }

    void lidata(const Record& r) {
        omf::Lidata l = omf::expand_lidata(r);
        if (l.segment_index == 0 || l.segment_index > m_.segments.size())
            throw r.error_at(0, "segment index " + std::to_string(l.segment_index) +
                                    " is not defined (" + std::to_string(m_.segments.size()) +
                                    " so far)");
        const unsigned seg = l.segment_index - 1u;
        check_extent(r, seg, l.offset, l.data.size());
        m_.storage.push_back(std::move(l.data));
        m_.data.push_back({seg, l.offset, m_.storage.back(), r.offset});
        last_ = LastData{true, seg, l.offset, m_.storage.back().size(), true, std::move(l)};
    }

    void fixupp(const Record& r) {
        for (const omf::FixupEntry& e : omf::decode_fixupp(r, threads_)) {
            if (e.is_thread) {
                check_ref(r, e.pos, e.thread_is_frame ? e.frame_method : 5, e.frame_index,
                          e.thread_is_frame ? 0 : e.target_method, e.target_index,
                          !e.thread_is_frame);
                continue;
            }
            if (!last_.valid)
                throw r.error_at(e.pos, "fixup without a preceding LEDATA or LIDATA record");
            const auto loc = static_cast<uint8_t>(e.location);
            const std::size_t size = location_size(loc);
            if (size == 0)
                throw r.error_at(e.pos, "32-bit fixup locations are not supported");
            check_ref(r, e.pos, e.frame_method, e.frame_index, e.target_method, e.target_index,
                      true);
            FixupDef d;
            d.segment = last_.segment;
            d.location = loc;
            d.self_relative = !e.segment_relative;
            d.ref = FixupRef{e.frame_method, e.frame_index - (e.frame_method <= 2 ? 1u : 0u),
                             static_cast<uint8_t>(e.target_method & 3), e.target_index - 1,
                             e.displacement};
            d.record_offset = r.offset;
            if (!last_.iterated) {
                if (e.data_offset + size > last_.size)
                    throw r.error_at(e.pos, "fixup at " + omf::hex_offset(e.data_offset) +
                                                " lies outside the " + std::to_string(last_.size) +
                                                " bytes of its LEDATA record");
                d.offset = last_.offset + e.data_offset;
                m_.fixups.push_back(d);
                continue;
            }
            const std::size_t p = last_.lidata.data_pos + e.data_offset;
            bool any = false;
            for (const omf::LidataCopy& c : last_.lidata.copies) {
                if (p >= c.body_pos && p + size <= c.body_pos + c.size) {
                    d.offset = static_cast<uint32_t>(last_.offset + c.out_pos + (p - c.body_pos));
                    m_.fixups.push_back(d);
                    any = true;
                }
            }
            if (!any)
                throw r.error_at(e.pos, "fixup at " + omf::hex_offset(e.data_offset) +
                                            " does not lie inside the data of its LIDATA record");
        }
    }

    // Checks the indices of a frame and a target against the module's tables.
    void check_ref(const Record& r, std::size_t pos, uint8_t frame, unsigned frame_index,
                   uint8_t target, unsigned target_index, bool has_target) {
        auto check = [&](uint8_t method, unsigned i) {
            switch (method) {
            case 0:
                checked(r, pos, i, m_.segments.size(), "segment");
                break;
            case 1:
                checked(r, pos, i, m_.groups.size(), "group");
                break;
            case 2:
                checked(r, pos, i, m_.externs.size(), "external");
                break;
            default:
                break;
            }
        };
        if (frame <= 2)
            check(frame, frame_index);
        if (has_target)
            check(target & 3, target_index);
    }

    void modend(const Record& r, FieldReader& f) {
        ended_ = true;
        const uint8_t type = f.byte();
        if (!(type & 0x40))
            return;
        m_.start_record_offset = r.offset;
        if (!(type & 1)) {
            // Physical start address: frame and offset, nothing to fix up.
            FixupRef ref;
            ref.frame_method = 3;
            ref.frame_index = f.word();
            ref.target_method = 3;
            ref.displacement = f.word();
            m_.start = ref;
            return;
        }
        const std::size_t pos = f.pos();
        const uint8_t fixdat = f.byte();
        FixupRef ref;
        if (fixdat & 0x80) {
            const auto& t = threads_.frame[(fixdat >> 4) & 3];
            if (!t.defined)
                throw r.error_at(pos, "start address uses an undefined frame thread");
            ref.frame_method = t.method;
            ref.frame_index = t.index;
        } else {
            ref.frame_method = (fixdat >> 4) & 7;
            if (ref.frame_method == 3 || ref.frame_method > 5)
                throw r.error_at(pos, "start address frame method F" +
                                          std::to_string(ref.frame_method) + " is not supported");
            if (ref.frame_method <= 2)
                ref.frame_index = f.index();
        }
        if (fixdat & 0x08) {
            const auto& t = threads_.target[fixdat & 3];
            if (!t.defined)
                throw r.error_at(pos, "start address uses an undefined target thread");
            ref.target_method = t.method;
            ref.target_index = t.index;
        } else {
            ref.target_method = fixdat & 3;
            if (ref.target_method == 3)
                throw r.error_at(pos, "start address target method T3 is not supported");
            ref.target_index = f.index();
        }
        if (!(fixdat & 0x04))
            ref.displacement = f.word();
        check_ref(r, pos, ref.frame_method, ref.frame_index, ref.target_method, ref.target_index,
                  true);
        if (ref.frame_method <= 2)
            --ref.frame_index;
        --ref.target_index;
        m_.start = ref;
    }

    std::span<const uint8_t> bytes_;
    Module& m_;
    std::vector<std::string> lnames_{""};
    omf::FixupThreads threads_;
    LastData last_;
    bool ended_ = false;
    bool named_ = false;
    std::string source_; // the latest THEADR's name
};

} // namespace

Module parse_object(std::span<const uint8_t> bytes, std::string file) {
    Module m;
    m.file = std::move(file);
    Parser(bytes, m).run();
    return m;
}

} // namespace velkor::on
