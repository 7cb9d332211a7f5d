// The text dump: walks the records keeping the module's name tables (LNAMES, SEGDEF, GRPDEF,
// EXTDEF numbering) so that every index prints with the name it stands for.
#include "omf/dump.h"

#include "omf/debug_records.h"
#include "omf/fields.h"
#include "text/text.h"

#include <cstdio>
#include <string_view>
#include <vector>

namespace velkor::omf {

namespace {

std::string hex(uint32_t v, int digits = 4) {
    return text::hex(v, digits);
}

std::string quoted(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u >= 0x7F || c == '"' || c == '\\')
            out += "\\x" + hex(u, 2);
        else
            out += c;
    }
    return out + "\"";
}

void hex_lines(std::string& out, std::span<const uint8_t> data, uint32_t base) {
    for (std::size_t i = 0; i < data.size(); i += 16) {
        out += "    " + hex(static_cast<uint32_t>(base + i)) + ":";
        for (std::size_t j = i; j < data.size() && j < i + 16; ++j)
            out += " " + hex(data[j], 2);
        out += "\n";
    }
}

const char* align_name(unsigned a) {
    static const char* names[] = {"abs", "byte", "word", "para", "page", "dword", "6?", "7?"};
    return names[a & 7];
}

const char* combine_name(unsigned c) {
    static const char* names[] = {"private", "1?",    "public", "3?",
                                  "public",  "stack", "common", "public"};
    return names[c & 7];
}

const char* location_name(Location l) {
    switch (l) {
    case Location::LowByte:
        return "lobyte";
    case Location::Offset:
        return "offset";
    case Location::Base:
        return "base";
    case Location::Pointer:
        return "pointer";
    case Location::HighByte:
        return "hibyte";
    case Location::LoaderOffset:
        return "loader-offset";
    case Location::Offset32:
        return "offset32";
    case Location::Pointer48:
        return "pointer48";
    case Location::LoaderOffset32:
        return "loader-offset32";
    }
    return "?";
}

struct Dumper {
    std::vector<std::string> lnames{""}, segs{""}, grps{""}, exts{""};
    FixupThreads threads;
    std::string out;

    static std::string named(const std::vector<std::string>& table, unsigned i) {
        std::string s = "#" + std::to_string(i);
        if (i != 0 && i < table.size()) {
            if (!table[i].empty())
                s += " " + table[i];
        } else if (i != 0)
            s += " ?";
        return s;
    }

    std::string frame(uint8_t method, unsigned index) const {
        switch (method) {
        case 0:
            return "F0 seg " + named(segs, index);
        case 1:
            return "F1 grp " + named(grps, index);
        case 2:
            return "F2 ext " + named(exts, index);
        case 4:
            return "F4 location";
        case 5:
            return "F5 target";
        default:
            return "F" + std::to_string(method);
        }
    }

    std::string target(uint8_t method, unsigned index) const {
        switch (method & 3) {
        case 0:
            return "T0 seg " + named(segs, index);
        case 1:
            return "T1 grp " + named(grps, index);
        case 2:
            return "T2 ext " + named(exts, index);
        default:
            return "T" + std::to_string(method);
        }
    }

    void record(const Record& r) {
        out += hex(static_cast<uint32_t>(r.offset)) + " " + record_label(r.type);
        FieldReader f(r);
        switch (r.type) {
        case THEADR:
        case LHEADR:
            out += " " + quoted(f.name()) + "\n";
            break;
        case COMENT: {
            if (const auto symbols = read_debug_symbols(r)) {
                out += " debug symbols\n";
                constexpr const char* kKinds[] = {"label", "proc", "variable", "segment"};
                for (const DebugSymbolEntry& e : *symbols)
                    out += "    " + std::string(kKinds[e.kind]) + " " + e.name + " at " +
                           named(segs, e.segment_index) + ":" + hex(e.offset) + " " + e.type +
                           " size=" + std::to_string(e.size) + " count=" + std::to_string(e.count) +
                           "\n";
                break;
            }
            const uint8_t flags = f.byte();
            const uint8_t cls = f.byte();
            auto text = f.rest();
            out += " flags=" + hex(flags, 2) + " class=" + hex(cls, 2) + " " +
                   quoted({reinterpret_cast<const char*>(text.data()), text.size()}) + "\n";
            break;
        }
        case LNAMES:
        case LLNAMES:
            while (!f.at_end()) {
                lnames.emplace_back(f.name());
                out += " #" + std::to_string(lnames.size() - 1) + " " + quoted(lnames.back());
            }
            out += "\n";
            break;
        case SEGDEF:
        case SEGDEF32: {
            const uint8_t acbp_byte = f.byte();
            const unsigned align = acbp_byte >> 5;
            std::string frame_text;
            if (align == 0) {
                const uint16_t frame_number = f.word();
                const uint8_t frame_offset = f.byte();
                frame_text = " at=" + hex(frame_number) + ":" + hex(frame_offset, 2);
            }
            const uint32_t length = f.offset_field();
            const unsigned name = f.index(), cls = f.index(), ovl = f.index();
            segs.push_back(name < lnames.size() ? lnames[name] : "?");
            const bool big = acbp_byte & 2;
            out += " #" + std::to_string(segs.size() - 1) + " name=" + named(lnames, name) +
                   " class=" + named(lnames, cls) + " align=" + align_name(align) +
                   " combine=" + combine_name((acbp_byte >> 2) & 7) + frame_text +
                   " length=" + (big && length == 0 ? std::string("10000") : hex(length));
            if (acbp_byte & 1)
                out += " use32";
            if (ovl != 0 && (ovl >= lnames.size() || !lnames[ovl].empty()))
                out += " overlay=" + named(lnames, ovl);
            out += "\n";
            break;
        }
        case GRPDEF: {
            const unsigned name = f.index();
            grps.push_back(name < lnames.size() ? lnames[name] : "?");
            out +=
                " #" + std::to_string(grps.size() - 1) + " name=" + named(lnames, name) + " segs:";
            while (!f.at_end()) {
                const uint8_t kind = f.byte();
                if (kind != 0xFF)
                    throw f.error("GRPDEF component of kind " + hex(kind, 2) +
                                  " (only FF is supported)");
                out += " " + named(segs, f.index());
            }
            out += "\n";
            break;
        }
        case EXTDEF:
        case LEXTDEF:
        case LEXTDEF32:
            while (!f.at_end()) {
                exts.emplace_back(f.name());
                const unsigned type = f.index();
                out += " #" + std::to_string(exts.size() - 1) + " " + exts.back();
                if (type != 0)
                    out += " type=" + std::to_string(type);
            }
            out += "\n";
            break;
        case PUBDEF:
        case PUBDEF32:
        case LPUBDEF:
        case LPUBDEF32: {
            const unsigned grp = f.index(), seg = f.index();
            out += " grp=" + named(grps, grp) + " seg=" + named(segs, seg);
            if (seg == 0)
                out += " frame=" + hex(f.word());
            while (!f.at_end()) {
                const std::string_view n = f.name();
                const uint32_t off = f.offset_field();
                f.index();
                out += " " + std::string(n) + "=" + hex(off);
            }
            out += "\n";
            break;
        }
        case LEDATA:
        case LEDATA32: {
            const unsigned seg = f.index();
            const uint32_t off = f.offset_field();
            auto data = f.rest();
            out += " seg=" + named(segs, seg) + " offset=" + hex(off) +
                   " size=" + std::to_string(data.size()) + "\n";
            hex_lines(out, data, off);
            break;
        }
        case LIDATA:
        case LIDATA32: {
            const Lidata l = expand_lidata(r);
            out += " seg=" + named(segs, l.segment_index) + " offset=" + hex(l.offset) +
                   " expands to " + std::to_string(l.data.size()) + "\n";
            hex_lines(out, l.data, l.offset);
            break;
        }
        case FIXUPP:
        case FIXUPP32: {
            out += "\n";
            for (const FixupEntry& e : decode_fixupp(r, threads)) {
                if (e.is_thread) {
                    out += "    thread " + std::string(e.thread_is_frame ? "frame " : "target ") +
                           std::to_string(e.thread_number) + " = " +
                           (e.thread_is_frame ? frame(e.frame_method, e.frame_index)
                                              : target(e.target_method, e.target_index)) +
                           "\n";
                    continue;
                }
                out += "    at " + hex(e.data_offset) + " " + location_name(e.location) +
                       (e.segment_relative ? " seg-relative" : " self-relative") +
                       " frame=" + frame(e.frame_method, e.frame_index) +
                       (e.frame_thread >= 0 ? " (thread " + std::to_string(e.frame_thread) + ")"
                                            : "") +
                       " target=" + target(e.target_method, e.target_index) +
                       (e.target_thread >= 0 ? " (thread " + std::to_string(e.target_thread) + ")"
                                             : "") +
                       " disp=" + hex(e.displacement) + "\n";
            }
            break;
        }
        case LINNUM: {
            const LineNumbers numbers = read_line_numbers(r);
            out += " seg=" + named(segs, numbers.segment_index);
            for (const LineNumber& n : numbers.lines)
                out += " " + (n.line == 0 ? std::string("end") : std::to_string(n.line)) + "@" +
                       hex(n.offset);
            out += "\n";
            break;
        }
        case MODEND:
        case MODEND32: {
            const uint8_t type = f.byte();
            out += (type & 0x80) ? " main" : "";
            if (type & 0x40) {
                const uint8_t fixdat = f.byte();
                const uint8_t fm = (fixdat >> 4) & 7;
                const unsigned fi = fm <= 2 ? f.index() : 0;
                const uint8_t tm = fixdat & 3;
                const unsigned ti = f.index();
                const uint32_t disp = (fixdat & 4) ? 0 : f.offset_field();
                out += " start frame=" + frame(fm, fi) + " target=" + target(tm, ti) +
                       " disp=" + hex(disp);
            }
            out += "\n";
            break;
        }
        default:
            out += " size=" + std::to_string(r.body.size()) + "\n";
            hex_lines(out, r.body, 0);
            break;
        }
    }
};

} // namespace

std::string dump(std::span<const Record> records) {
    Dumper d;
    try {
        for (const Record& r : records)
            d.record(r);
    } catch (const Error& e) {
        if (!d.out.empty() && d.out.back() != '\n')
            d.out += "\n";
        d.out += std::string("error: ") + e.what() + "\n";
    }
    return d.out;
}

std::string dump(std::span<const uint8_t> object) {
    std::optional<Error> error;
    const std::vector<Record> records = read_records(object, &error);
    std::string out = dump(records);
    if (error && out.find("\nerror: ") == std::string::npos && out.rfind("error: ", 0) != 0)
        out += std::string("error: ") + error->what() + "\n";
    return out;
}

} // namespace velkor::omf
