// link(): segment combination and ordering, layout, groups, symbol resolution, fixups, entry
// point and stack. Addresses are byte offsets from the start of the load image ("linear");
// a segment's frame is its start rounded down to a paragraph, so a byte- or word-aligned
// segment may begin at a non-zero offset in its frame, as with DOS linkers.
#include "on/linker.h"

#include "omf/record.h"
#include "text/text.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <unordered_map>

namespace velkor::on {

void Diagnostics::error(const std::string& text) {
    lines_.push_back("on: error: " + text);
    ++errors_;
}

void Diagnostics::warning(const std::string& text) {
    lines_.push_back("on: warning: " + text);
    ++warnings_;
}

void Diagnostics::detail(const std::string& text) {
    lines_.push_back("    " + text);
}

namespace {

// Names match whatever their case, as DOS linkers match them by default: a module assembled
// case-sensitively still links with one that upper-cased its names.
std::string name_key(std::string_view name) {
    std::string key(name);
    for (char& c : key)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return key;
}

std::string hex4(uint32_t v) {
    return text::hex(v, 4);
}

std::string hexh(int64_t v) {
    const uint64_t magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    return (v < 0 ? "-" : "") + text::hex(magnitude, 1) + "h";
}

uint32_t alignment(uint8_t align) {
    switch (align) {
    case 1:
        return 1;
    case 2:
        return 2;
    case 3:
        return 16;
    case 4:
        return 256;
    case 5:
        return 4;
    default:
        return 1;
    }
}

uint32_t align_up(uint32_t v, uint32_t a) {
    return (v + a - 1) / a * a;
}

const char* combine_word(uint8_t c) {
    switch (c) {
    case 0:
        return "PRIVATE";
    case 5:
        return "STACK";
    case 6:
        return "COMMON";
    default:
        return "PUBLIC";
    }
}

bool ends_with(const std::string& s, const char* suffix) {
    const std::string t(suffix);
    return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

// A frame: a paragraph number, relocatable (relative to the load image) unless absolute. The
// name is only put into words when a message needs it.
struct FrameValue {
    uint16_t paragraph = 0;
    bool absolute = false;
    const char* kind = "segment"; // "segment", "group" or "symbol"
    const std::string* name = nullptr;
    std::string describe() const { return std::string(kind) + " " + (name ? *name : "?"); }
};

// A target address with the frame its definition implies (for F5 and F2).
struct TargetValue {
    int64_t linear = 0;
    FrameValue own_frame;
    const char* kind = nullptr; // nullptr for a symbol, which is named alone
    const std::string* name = nullptr;
    uint32_t displacement = 0;
    std::string describe() const {
        std::string s = kind ? std::string(kind) + " " : std::string();
        s += name ? *name : "?";
        if (displacement != 0)
            s += "+" + hexh(displacement);
        return s;
    }
};

// How many relocation sites Program keeps as text, for messages.
constexpr std::size_t kSitesKept = 5;

struct Piece {
    unsigned module, segdef;
    uint32_t linear = 0;
};

struct Logical {
    std::string name, cls;
    uint8_t combine = 0;
    uint8_t align = 1;
    bool absolute = false;
    uint16_t at_frame = 0;
    bool dgroup = false;
    std::vector<unsigned> pieces;
    uint32_t start = 0, length = 0;
    uint16_t frame = 0;
    std::string group;
};

struct LogicalGroup {
    std::string name;
    std::vector<unsigned> segments; // logical indices
    uint16_t frame = 0;
    bool absolute = false;
};

struct Symbol {
    unsigned module;
    unsigned pub;
};

class Linker {
public:
    Linker(std::span<const Module> modules, const LinkOptions& options, Diagnostics& diag)
        : mods_(modules), opt_(options), diag_(diag) {}

    std::optional<Program> run() {
        if (mods_.empty()) {
            diag_.error("no object files to link");
            return std::nullopt;
        }
        combine();
        if (diag_.errors())
            return std::nullopt;
        order_and_layout();
        if (diag_.errors())
            return std::nullopt;
        groups();
        symbols();
        if (diag_.errors())
            return std::nullopt;
        load_data();
        fixups();
        entry_and_stack();
        if (diag_.errors())
            return std::nullopt;
        fill_program();
        debug_information();
        return std::move(prog_);
    }

private:
    // -- combination ---------------------------------------------------------------------
    void combine() {
        std::unordered_map<std::string, unsigned> by_key;
        piece_of_.resize(mods_.size());
        for (unsigned mi = 0; mi < mods_.size(); ++mi) {
            const Module& m = mods_[mi];
            piece_of_[mi].resize(m.segments.size());
            for (unsigned si = 0; si < m.segments.size(); ++si) {
                const SegmentDef& s = m.segments[si];
                const auto piece = static_cast<unsigned>(pieces_.size());
                pieces_.push_back({mi, si, 0});
                piece_of_[mi][si] = piece;
                unsigned li;
                const bool combinable = s.align != 0 && s.combine != 0;
                const std::string key = name_key(s.name) + '\0' + name_key(s.cls);
                auto it = combinable ? by_key.find(key) : by_key.end();
                if (it == by_key.end()) {
                    li = static_cast<unsigned>(logical_.size());
                    Logical l;
                    l.name = s.name;
                    l.cls = s.cls;
                    l.combine = s.combine;
                    l.align = s.align;
                    l.absolute = s.align == 0;
                    l.at_frame = s.frame;
                    logical_.push_back(std::move(l));
                    if (combinable)
                        by_key.emplace(key, li);
                    first_file_.push_back(m.file);
                } else {
                    li = it->second;
                    Logical& l = logical_[li];
                    const bool was_common = l.combine == 6, is_common = s.combine == 6;
                    if (was_common != is_common) {
                        diag_.error("segment " + s.name + " (class " + s.cls + ") is " +
                                    combine_word(l.combine) + " in " + first_file_[li] + " but " +
                                    combine_word(s.combine) + " in " + m.file);
                        continue;
                    }
                    if (s.combine == 5)
                        l.combine = 5; // stack parts make the whole segment the stack
                }
                logical_[li].pieces.push_back(piece);
                logical_of_piece_.resize(pieces_.size());
                logical_of_piece_[piece] = li;
            }
        }
        logical_of_piece_.resize(pieces_.size());
    }

    // -- ordering and layout ----------------------------------------------------------------
    void order_and_layout() {
        // Group membership first: DOSSEG ordering needs to know what lies in DGROUP.
        for (const Module& m : mods_)
            for (const GroupDef& g : m.groups)
                if (name_key(g.name) == "DGROUP")
                    for (unsigned si : g.segments)
                        logical_[logical_of(&m - mods_.data(), si)].dgroup = true;

        std::vector<unsigned> order;
        std::vector<std::string> classes;
        for (const Logical& l : logical_)
            if (!l.absolute && std::find(classes.begin(), classes.end(), l.cls) == classes.end())
                classes.push_back(l.cls);
        for (const std::string& c : classes)
            for (unsigned li = 0; li < logical_.size(); ++li)
                if (!logical_[li].absolute && logical_[li].cls == c)
                    order.push_back(li);

        const bool dosseg =
            std::any_of(mods_.begin(), mods_.end(), [](const Module& m) { return m.dosseg; });
        if (dosseg) {
            // Classes ending in CODE come first even when they lie in DGROUP (a tiny model's
            // code), then the rest outside DGROUP, then DGROUP by class.
            auto rank = [&](unsigned li) {
                const Logical& l = logical_[li];
                if (ends_with(l.cls, "CODE"))
                    return 0;
                if (!l.dgroup)
                    return 1;
                if (l.cls == "BEGDATA")
                    return 2;
                if (l.cls == "BSS")
                    return 4;
                if (l.cls == "STACK")
                    return 5;
                return 3;
            };
            std::stable_sort(order.begin(), order.end(),
                             [&](unsigned a, unsigned b) { return rank(a) < rank(b); });
        }

        uint32_t addr = 0;
        for (unsigned li : order) {
            Logical& l = logical_[li];
            addr = align_up(addr, alignment(l.align));
            l.start = addr;
            l.frame = static_cast<uint16_t>(addr >> 4);
            uint32_t end = addr;
            for (unsigned p : l.pieces) {
                const SegmentDef& s = def(p);
                if (l.combine == 6) {
                    pieces_[p].linear = l.start;
                    end = std::max(end, l.start + s.length);
                } else {
                    addr = align_up(addr, alignment(s.align));
                    pieces_[p].linear = addr;
                    addr += s.length;
                    end = addr;
                }
            }
            addr = end;
            l.length = end - l.start;
            if ((l.start & 15) + l.length > 0x10000)
                diag_.error("segment " + l.name + " is larger than 64K (" +
                            std::to_string(l.length) + " bytes)");
        }
        for (unsigned li = 0; li < logical_.size(); ++li) {
            Logical& l = logical_[li];
            if (l.absolute) {
                l.frame = l.at_frame;
                for (unsigned p : l.pieces)
                    pieces_[p].linear = uint32_t{l.at_frame} << 4;
                l.length = 0;
                for (unsigned p : l.pieces)
                    l.length = std::max(l.length, def(p).length);
            }
        }
        order_ = order;
        memory_size_ = addr;
        // Frames are 16-bit paragraph numbers: nothing can lie past the first megabyte.
        if (addr > 0x100000)
            diag_.error("the program needs " + std::to_string(addr) +
                        " bytes, more than the 1 MB that DOS can address");
    }

    // -- groups -------------------------------------------------------------------------------
    void groups() {
        std::unordered_map<std::string, unsigned> by_name;
        group_of_.resize(mods_.size());
        for (unsigned mi = 0; mi < mods_.size(); ++mi) {
            for (const GroupDef& g : mods_[mi].groups) {
                auto [it, added] =
                    by_name.emplace(name_key(g.name), static_cast<unsigned>(groups_.size()));
                if (added)
                    groups_.push_back({g.name, {}, 0, false});
                LogicalGroup& lg = groups_[it->second];
                group_of_[mi].push_back(it->second);
                for (unsigned si : g.segments) {
                    const unsigned li = logical_of(mi, si);
                    if (std::find(lg.segments.begin(), lg.segments.end(), li) == lg.segments.end())
                        lg.segments.push_back(li);
                    if (!logical_[li].group.empty() &&
                        name_key(logical_[li].group) != name_key(g.name))
                        diag_.error("segment " + logical_[li].name + " is in both group " +
                                    logical_[li].group + " and group " + g.name);
                    logical_[li].group = g.name;
                }
            }
        }
        for (LogicalGroup& g : groups_) {
            if (g.segments.empty())
                continue;
            bool any_absolute = false, any_relocatable = false;
            uint16_t frame = 0xFFFF;
            for (unsigned li : g.segments) {
                if (logical_[li].absolute)
                    any_absolute = true;
                else
                    any_relocatable = true;
                frame = std::min(frame, logical_[li].frame);
            }
            if (any_absolute && any_relocatable)
                diag_.error("group " + g.name + " mixes AT segments with relocatable ones");
            g.frame = frame;
            g.absolute = any_absolute;
            for (unsigned li : g.segments) {
                const Logical& l = logical_[li];
                const int64_t end = int64_t{l.start} + l.length - int64_t{g.frame} * 16;
                if (!l.absolute && end > 0x10000)
                    diag_.error("group " + g.name + " is larger than 64K: segment " + l.name +
                                " ends " + hexh(end) + " bytes from the group's start");
            }
        }
    }

    // -- symbols ------------------------------------------------------------------------------
    void symbols() {
        std::unordered_map<std::string, Symbol> globals;
        std::map<std::string, std::vector<std::string>> duplicates; // name -> files
        std::vector<std::string> duplicate_order;
        locals_.resize(mods_.size());
        for (unsigned mi = 0; mi < mods_.size(); ++mi) {
            const Module& m = mods_[mi];
            for (unsigned pi = 0; pi < m.publics.size(); ++pi) {
                const PublicDef& p = m.publics[pi];
                if (p.local) {
                    locals_[mi].emplace(name_key(p.name), Symbol{mi, pi});
                    continue;
                }
                auto [it, added] = globals.emplace(name_key(p.name), Symbol{mi, pi});
                if (!added) {
                    auto& files = duplicates[name_key(p.name)];
                    if (files.empty()) {
                        duplicate_order.push_back(p.name);
                        files.push_back(mods_[it->second.module].file);
                    }
                    files.push_back(m.file);
                }
            }
        }
        if (!duplicate_order.empty()) {
            diag_.error("symbols defined more than once:");
            for (const std::string& n : duplicate_order) {
                std::string files;
                for (const std::string& f : duplicates[name_key(n)])
                    files += (files.empty() ? "" : ", ") + f;
                diag_.detail(n + " in " + files);
            }
        }

        std::vector<std::string> unresolved_order;
        std::unordered_map<std::string, std::vector<std::string>> unresolved;
        externs_.resize(mods_.size());
        for (unsigned mi = 0; mi < mods_.size(); ++mi) {
            const Module& m = mods_[mi];
            for (const ExternDef& e : m.externs) {
                std::optional<Symbol> found;
                const std::string key = name_key(e.name);
                if (auto it = locals_[mi].find(key); it != locals_[mi].end())
                    found = it->second;
                else if (!e.local)
                    if (auto g = globals.find(key); g != globals.end())
                        found = g->second;
                externs_[mi].push_back(found);
                if (!found) {
                    auto& files = unresolved[e.name];
                    if (files.empty())
                        unresolved_order.push_back(e.name);
                    if (std::find(files.begin(), files.end(), m.file) == files.end())
                        files.push_back(m.file);
                }
            }
        }
        if (!unresolved_order.empty()) {
            diag_.error("unresolved externals:");
            for (const std::string& n : unresolved_order) {
                std::string files;
                for (const std::string& f : unresolved[n])
                    files += (files.empty() ? "" : ", ") + f;
                diag_.detail(n + " in " + files);
            }
        }
        globals_ = std::move(globals);
    }

    // -- data ---------------------------------------------------------------------------------
    void load_data() {
        image_.assign(memory_size_, 0);
        init_end_ = 0;
        lowest_data_ = memory_size_;
        std::vector<bool> at_warned(logical_.size(), false);
        for (unsigned mi = 0; mi < mods_.size(); ++mi) {
            for (const DataBlock& d : mods_[mi].data) {
                const unsigned p = piece_of_[mi][d.segment];
                const unsigned li = logical_of_piece_[p];
                if (logical_[li].absolute) {
                    if (!at_warned[li])
                        diag_.warning("data for AT segment " + logical_[li].name + " in " +
                                      mods_[mi].file + " is not loaded");
                    at_warned[li] = true;
                    continue;
                }
                if (d.bytes.empty())
                    continue;
                const uint32_t at = pieces_[p].linear + d.offset;
                std::copy(d.bytes.begin(), d.bytes.end(), image_.begin() + at);
                init_end_ =
                    std::max<uint32_t>(init_end_, at + static_cast<uint32_t>(d.bytes.size()));
                lowest_data_ = std::min(lowest_data_, at);
            }
        }
    }

    // -- fixups -------------------------------------------------------------------------------
    FrameValue segment_frame(unsigned li) const {
        const Logical& l = logical_[li];
        return {l.frame, l.absolute, "segment", &l.name};
    }

    FrameValue group_frame(unsigned mi, unsigned gi) const {
        const LogicalGroup& g = groups_[group_of_[mi][gi]];
        return {g.frame, g.absolute, "group", &g.name};
    }

    TargetValue symbol_target(const Symbol& s) const {
        const Module& m = mods_[s.module];
        const PublicDef& p = m.publics[s.pub];
        TargetValue t;
        t.name = &p.name;
        if (p.segment < 0) {
            t.linear = int64_t{p.frame} * 16 + p.offset;
            t.own_frame = {p.frame, true, "symbol", &p.name};
            return t;
        }
        const unsigned piece = piece_of_[s.module][static_cast<unsigned>(p.segment)];
        t.linear = int64_t{pieces_[piece].linear} + p.offset;
        t.own_frame = p.group >= 0 ? group_frame(s.module, static_cast<unsigned>(p.group))
                                   : segment_frame(logical_of_piece_[piece]);
        return t;
    }

    std::optional<TargetValue> target_of(unsigned mi, const FixupRef& r) const {
        TargetValue t;
        switch (r.target_method & 3) {
        case 0: {
            const unsigned piece = piece_of_[mi][r.target_index];
            const unsigned li = logical_of_piece_[piece];
            t.linear = pieces_[piece].linear;
            t.own_frame = segment_frame(li);
            t.kind = "segment";
            t.name = &logical_[li].name;
            break;
        }
        case 1:
            t.own_frame = group_frame(mi, r.target_index);
            t.linear = int64_t{t.own_frame.paragraph} * 16;
            t.kind = "group";
            t.name = t.own_frame.name;
            break;
        case 2: {
            const auto& s = externs_[mi][r.target_index];
            if (!s)
                return std::nullopt; // already reported as unresolved
            t = symbol_target(*s);
            break;
        }
        default:
            return std::nullopt;
        }
        t.linear += r.displacement;
        t.displacement = r.displacement;
        return t;
    }

    std::optional<FrameValue> frame_of(unsigned mi, const FixupRef& r, const TargetValue& t,
                                       unsigned location_logical) const {
        switch (r.frame_method) {
        case 0:
            return segment_frame(logical_of(mi, r.frame_index));
        case 1:
            return group_frame(mi, r.frame_index);
        case 2: {
            const auto& s = externs_[mi][r.frame_index];
            if (!s)
                return std::nullopt;
            return symbol_target(*s).own_frame;
        }
        case 4:
            return segment_frame(location_logical);
        case 5:
            return t.own_frame;
        default:
            return std::nullopt;
        }
    }

    // A location as the module's listing shows it: segment name and offset within the module's
    // part of the segment.
    std::string site(const Piece& piece, uint32_t linear) const {
        return def_of(piece).name + ":" + hex4(linear - piece.linear) + " in " +
               mods_[piece.module].file;
    }

    void fixups() {
        for (unsigned mi = 0; mi < mods_.size(); ++mi) {
            for (const FixupDef& f : mods_[mi].fixups) {
                const unsigned piece = piece_of_[mi][f.segment];
                const unsigned li = logical_of_piece_[piece];
                if (logical_[li].absolute)
                    continue;
                const uint32_t loc = pieces_[piece].linear + f.offset;
                const auto t = target_of(mi, f.ref);
                if (!t)
                    continue;
                const auto fr = frame_of(mi, f.ref, *t, li);
                if (!fr)
                    continue;
                apply(pieces_[piece], li, loc, f, *t, *fr);
            }
        }
    }

    uint16_t get16(uint32_t at) const {
        return static_cast<uint16_t>(image_[at] | image_[at + 1] << 8);
    }
    void put16(uint32_t at, uint32_t v) {
        image_[at] = static_cast<uint8_t>(v);
        image_[at + 1] = static_cast<uint8_t>(v >> 8);
    }

    void relocate(const Piece& piece, unsigned li, uint32_t at) {
        const Logical& l = logical_[li];
        relocations_.push_back({static_cast<uint16_t>(at - uint32_t{l.frame} * 16), l.frame});
        if (relocation_sites_.size() < kSitesKept)
            relocation_sites_.push_back(site(piece, at));
    }

    void apply(const Piece& piece, unsigned li, uint32_t loc, const FixupDef& f,
               const TargetValue& t, const FrameValue& fr) {
        const int64_t offset = t.linear - int64_t{fr.paragraph} * 16;
        auto overflow = [&]() {
            diag_.error("fixup overflow at " + site(piece, loc) + ": " + t.describe() + " lies " +
                        hexh(offset) + " bytes from the start of " + fr.describe());
        };
        const auto loc_kind = static_cast<omf::Location>(f.location);
        if (f.self_relative) {
            const int64_t here = int64_t{loc} - int64_t{fr.paragraph} * 16;
            if (here < 0 || here > 0xFFFF || fr.absolute) {
                diag_.error("self-relative fixup at " + site(piece, loc) + " to " + t.describe() +
                            " in a different frame (" + fr.describe() + ")");
                return;
            }
            if (offset < 0 || offset > 0xFFFF) {
                overflow();
                return;
            }
            if (loc_kind == omf::Location::LowByte) {
                const int64_t v = static_cast<int8_t>(image_[loc]) + offset - (here + 1);
                if (v < -128 || v > 127) {
                    diag_.error("short jump out of range at " + site(piece, loc) + ": " +
                                t.describe() + " is " + std::to_string(v) + " bytes away");
                    return;
                }
                image_[loc] = static_cast<uint8_t>(v);
            } else if (loc_kind == omf::Location::Offset ||
                       loc_kind == omf::Location::LoaderOffset) {
                put16(loc, static_cast<uint32_t>(get16(loc) + offset - (here + 2)));
            } else {
                diag_.error("self-relative fixup of a segment or pointer at " + site(piece, loc) +
                            " is not supported");
            }
            return;
        }
        switch (loc_kind) {
        case omf::Location::LowByte:
            image_[loc] = static_cast<uint8_t>(image_[loc] + offset);
            break;
        case omf::Location::HighByte:
            if (offset < 0 || offset > 0xFFFF)
                return overflow();
            image_[loc] = static_cast<uint8_t>(image_[loc] + (offset >> 8));
            break;
        case omf::Location::Offset:
        case omf::Location::LoaderOffset:
            if (offset < 0 || offset > 0xFFFF)
                return overflow();
            put16(loc, static_cast<uint32_t>(get16(loc) + offset));
            break;
        case omf::Location::Base:
            put16(loc, get16(loc) + uint32_t{fr.paragraph});
            if (!fr.absolute)
                relocate(piece, li, loc);
            break;
        case omf::Location::Pointer:
            if (offset < 0 || offset > 0xFFFF)
                return overflow();
            put16(loc, static_cast<uint32_t>(get16(loc) + offset));
            put16(loc + 2, get16(loc + 2) + uint32_t{fr.paragraph});
            if (!fr.absolute)
                relocate(piece, li, loc + 2);
            break;
        default:
            diag_.error("fixup location type " + std::to_string(f.location) + " at " +
                        site(piece, loc) + " is not supported");
        }
    }

    // -- entry point and stack ------------------------------------------------------------------
    void entry_and_stack() {
        int start_module = -1;
        for (unsigned mi = 0; mi < mods_.size(); ++mi) {
            if (!mods_[mi].start)
                continue;
            if (start_module >= 0) {
                diag_.warning("start address in " + mods_[mi].file +
                              " ignored: " + mods_[static_cast<unsigned>(start_module)].file +
                              " already gives one");
                continue;
            }
            start_module = static_cast<int>(mi);
        }
        if (start_module < 0) {
            diag_.warning("no start address (END names no label in any module)");
        } else {
            const auto mi = static_cast<unsigned>(start_module);
            const FixupRef& r = *mods_[mi].start;
            if (r.frame_method == 3) {
                prog_.has_start = true;
                prog_.cs = static_cast<uint16_t>(r.frame_index);
                prog_.ip = static_cast<uint16_t>(r.displacement);
                diag_.warning("the start address of " + mods_[mi].file +
                              " is a fixed paragraph, not part of the program");
            } else if (auto t = target_of(mi, r)) {
                unsigned li = 0;
                if ((r.target_method & 3) == 0)
                    li = logical_of(mi, r.target_index);
                if (auto fr = frame_of(mi, r, *t, li)) {
                    const int64_t offset = t->linear - int64_t{fr->paragraph} * 16;
                    if (offset < 0 || offset > 0xFFFF)
                        diag_.error("start address " + t->describe() + " lies " + hexh(offset) +
                                    " bytes from the start of " + fr->describe());
                    prog_.has_start = true;
                    prog_.cs = fr->paragraph;
                    prog_.ip = static_cast<uint16_t>(offset);
                }
            }
        }

        for (unsigned li : order_) {
            const Logical& l = logical_[li];
            if (l.combine != 5)
                continue;
            prog_.has_stack = true;
            prog_.ss = l.frame;
            prog_.sp = static_cast<uint16_t>(l.start - uint32_t{l.frame} * 16 + l.length);
            break;
        }
        if (!prog_.has_stack && !opt_.com)
            diag_.warning("no stack segment");
    }

    void fill_program() {
        image_.resize(init_end_);
        prog_.image = std::move(image_);
        prog_.memory_size = memory_size_;
        prog_.lowest_data = lowest_data_;
        prog_.relocations = std::move(relocations_);
        prog_.relocation_sites = std::move(relocation_sites_);
        auto out_segment = [&](const Logical& l) {
            OutSegment s;
            s.name = l.name;
            s.cls = l.cls;
            s.start = l.absolute ? uint32_t{l.frame} * 16 : l.start;
            s.length = l.length;
            s.frame = l.frame;
            s.absolute = l.absolute;
            s.combine = l.combine;
            s.group = l.group;
            return s;
        };
        for (unsigned li : order_)
            prog_.segments.push_back(out_segment(logical_[li]));
        for (const Logical& l : logical_)
            if (l.absolute)
                prog_.segments.push_back(out_segment(l));
        for (const LogicalGroup& g : groups_)
            prog_.groups.push_back({g.name, g.frame});
        for (unsigned mi = 0; mi < mods_.size(); ++mi) {
            const Module& m = mods_[mi];
            for (unsigned pi = 0; pi < m.publics.size(); ++pi) {
                if (m.publics[pi].local)
                    continue;
                const TargetValue t = symbol_target({mi, pi});
                prog_.publics.push_back(
                    {m.publics[pi].name, t.own_frame.paragraph,
                     static_cast<uint16_t>(t.linear - int64_t{t.own_frame.paragraph} * 16),
                     t.own_frame.absolute, m.file});
            }
        }
    }

    // -- debug information ----------------------------------------------------------------------
    // The frame code and data of a segment are reached through: its group's, else its own.
    uint16_t own_frame(unsigned li) const {
        const Logical& l = logical_[li];
        if (!l.group.empty())
            for (const LogicalGroup& g : groups_)
                if (name_key(g.name) == name_key(l.group))
                    return g.frame;
        return l.frame;
    }

    // Each line's code runs from its entry to the next entry of its segment in the object (a
    // line-0 entry ends a run) or to the end of the object's part of the segment.
    void debug_information() {
        std::vector<bool> segment_named(logical_.size(), false);
        for (unsigned mi = 0; mi < mods_.size(); ++mi) {
            const Module& m = mods_[mi];
            for (const std::string& problem : m.debug_problems)
                diag_.warning(m.file + ": line numbers left out: " + problem);
            if (m.line_numbers.empty() && m.debug_symbols.empty())
                continue;
            prog_.has_debug_info = true;
            for (unsigned si = 0; si < m.segments.size(); ++si) {
                const unsigned piece = piece_of_[mi][si];
                const unsigned li = logical_of_piece_[piece];
                if (logical_[li].absolute)
                    continue;
                std::vector<const LineNumberDef*> entries;
                for (const LineNumberDef& n : m.line_numbers)
                    if (n.segment == si)
                        entries.push_back(&n);
                std::stable_sort(entries.begin(), entries.end(),
                                 [](auto* a, auto* b) { return a->offset < b->offset; });
                const uint16_t frame = own_frame(li);
                const uint32_t base = pieces_[piece].linear - uint32_t{frame} * 16;
                std::map<unsigned, OutLineBlock> by_file;
                for (std::size_t i = 0; i < entries.size(); ++i) {
                    const LineNumberDef& n = *entries[i];
                    const uint32_t end =
                        i + 1 < entries.size() ? entries[i + 1]->offset : m.segments[si].length;
                    if (n.line == 0 || end <= n.offset || base + end > 0x10000)
                        continue;
                    OutLineBlock& block = by_file[n.file];
                    if (block.lines.empty())
                        // A header without a name leaves the object's to go by.
                        block = {m.file,
                                 m.source_files[n.file].empty() ? m.file : m.source_files[n.file],
                                 logical_[li].name,
                                 frame,
                                 {}};
                    block.lines.push_back(
                        {n.line, static_cast<uint16_t>(base + n.offset), base + end});
                }
                for (auto& [file, block] : by_file)
                    prog_.line_blocks.push_back(std::move(block));
            }
            for (const omf::DebugSymbolEntry& s : m.debug_symbols) {
                const unsigned piece = piece_of_[mi][s.segment_index];
                const unsigned li = logical_of_piece_[piece];
                const Logical& l = logical_[li];
                if (l.absolute)
                    continue;
                const auto kind = static_cast<debuginfo::SymbolKind>(s.kind);
                if (kind == debuginfo::SymbolKind::Segment) {
                    // One for the whole segment, however many objects have a part of it.
                    if (!segment_named[li])
                        prog_.debug_symbols.push_back(
                            {kind, l.name, l.frame,
                             static_cast<uint16_t>(l.start - uint32_t{l.frame} * 16), "segment",
                             l.length, 1});
                    segment_named[li] = true;
                    continue;
                }
                const uint16_t frame = own_frame(li);
                const uint32_t offset = pieces_[piece].linear + s.offset - uint32_t{frame} * 16;
                if (offset > 0xFFFF)
                    continue;
                prog_.debug_symbols.push_back(
                    {kind, s.name, frame, static_cast<uint16_t>(offset), s.type, s.size, s.count});
            }
        }
    }

    // -- helpers --------------------------------------------------------------------------------
    const SegmentDef& def_of(const Piece& p) const { return mods_[p.module].segments[p.segdef]; }
    const SegmentDef& def(unsigned piece) const {
        return mods_[pieces_[piece].module].segments[pieces_[piece].segdef];
    }
    unsigned logical_of(std::size_t mi, unsigned si) const {
        return logical_of_piece_[piece_of_[mi][si]];
    }

    std::span<const Module> mods_;
    const LinkOptions& opt_;
    Diagnostics& diag_;

    std::vector<Piece> pieces_;
    std::vector<std::vector<unsigned>> piece_of_; // [module][segdef] -> piece
    std::vector<unsigned> logical_of_piece_;
    std::vector<Logical> logical_;
    std::vector<std::string> first_file_;
    std::vector<unsigned> order_;
    uint32_t memory_size_ = 0;
    std::vector<LogicalGroup> groups_;
    std::vector<std::vector<unsigned>> group_of_; // [module][grpdef] -> group
    std::unordered_map<std::string, Symbol> globals_;
    std::vector<std::unordered_map<std::string, Symbol>> locals_;
    std::vector<std::vector<std::optional<Symbol>>> externs_;
    std::vector<uint8_t> image_;
    uint32_t init_end_ = 0, lowest_data_ = 0;
    std::vector<Relocation> relocations_;
    std::vector<std::string> relocation_sites_;
    Program prog_;
};

} // namespace

std::optional<Program> link(std::span<const Module> modules, const LinkOptions& options,
                            Diagnostics& diag) {
    return Linker(modules, options, diag).run();
}

} // namespace velkor::on
