// Collecting data records and writing the OMF module (record order: THEADR, LNAMES, SEGDEF,
// GRPDEF, EXTDEF, PUBDEF, then data records each followed by its FIXUPP, the debug records
// when asked for, MODEND).
#include "mk/object_image.h"

#include <algorithm>
#include <map>
#include <set>

namespace velkor::mk {

void ObjectImage::clear() {
    records_.clear();
    open_record_.clear();
}

void ObjectImage::append(int segment, uint32_t offset, std::span<const uint8_t> bytes,
                         std::span<const PendingFixup> fixups_in) {
    if (bytes.empty())
        return;
    if (open_record_.size() <= static_cast<std::size_t>(segment))
        open_record_.resize(static_cast<std::size_t>(segment) + 1, -1);
    // Walk the fixups in offset order alongside the bytes (data can carry thousands).
    std::vector<PendingFixup> sorted;
    std::span<const PendingFixup> fixups = fixups_in;
    auto by_offset = [](const PendingFixup& a, const PendingFixup& b) {
        return a.offset < b.offset;
    };
    if (!std::is_sorted(fixups.begin(), fixups.end(), by_offset)) {
        sorted.assign(fixups.begin(), fixups.end());
        std::sort(sorted.begin(), sorted.end(), by_offset);
        fixups = sorted;
    }
    auto width_of = [](const PendingFixup& f) -> std::size_t {
        switch (f.location) {
        case omf::Location::Pointer:
            return 4;
        case omf::Location::Offset:
        case omf::Location::Base:
            return 2;
        default:
            return 1;
        }
    };
    std::size_t next_fixup = 0;
    std::size_t done = 0;
    while (done < bytes.size()) {
        int& open = open_record_[static_cast<std::size_t>(segment)];
        DataRecord* record = open >= 0 ? &records_[static_cast<std::size_t>(open)] : nullptr;
        const uint32_t at = offset + static_cast<uint32_t>(done);
        if (!record || record->offset + record->data.size() != at ||
            record->data.size() >= omf::MAX_LEDATA) {
            records_.push_back(DataRecord{segment, at, false, {}, {}});
            open = static_cast<int>(records_.size() - 1);
            record = &records_.back();
            record->data.reserve(omf::MAX_LEDATA);
        }
        // Take as many bytes as fit without cutting a fixup's field in two.
        const std::size_t room = omf::MAX_LEDATA - record->data.size();
        std::size_t take = std::min(room, bytes.size() - done);
        std::size_t last_fixup = next_fixup;
        while (last_fixup < fixups.size() && fixups[last_fixup].offset < done + take) {
            const PendingFixup& f = fixups[last_fixup];
            if (f.offset + width_of(f) > done + take) {
                take = f.offset - done;
                break;
            }
            ++last_fixup;
        }
        if (take == 0) {
            open = -1; // the field would straddle: start a fresh record
            if (record->data.empty())
                take = std::min(room, bytes.size() - done);
            else
                continue;
        }
        const auto base = static_cast<uint32_t>(record->data.size());
        record->data.insert(record->data.end(), bytes.begin() + static_cast<std::ptrdiff_t>(done),
                            bytes.begin() + static_cast<std::ptrdiff_t>(done + take));
        for (; next_fixup < fixups.size() && fixups[next_fixup].offset < done + take;
             ++next_fixup) {
            PendingFixup f = fixups[next_fixup];
            if (f.offset < done)
                continue;
            f.offset = f.offset - static_cast<uint32_t>(done) + base;
            record->fixups.push_back(f);
        }
        done += take;
    }
}

void ObjectImage::iterated(int segment, uint32_t offset, std::vector<uint8_t> blocks) {
    records_.push_back(DataRecord{segment, offset, true, std::move(blocks), {}});
    if (open_record_.size() > static_cast<std::size_t>(segment))
        open_record_[static_cast<std::size_t>(segment)] = -1;
}

void LineTable::clear() {
    files_.clear();
    code_.clear();
}

void LineTable::add(const std::string& file, int line, int segment, uint32_t begin, uint32_t end) {
    const auto known = std::find(files_.begin(), files_.end(), file);
    const int index = static_cast<int>(known - files_.begin());
    if (known == files_.end())
        files_.push_back(file);
    if (!code_.empty()) {
        LineCode& last = code_.back();
        if (last.file == index && last.line == line && last.segment == segment &&
            last.end == begin) {
            last.end = end;
            return;
        }
    }
    code_.push_back(LineCode{index, line, segment, begin, end});
}

namespace {

constexpr std::size_t kRecordLimit = 1000; // keep name lists well inside old linkers' buffers

std::string_view clip(const std::string& name) {
    return std::string_view(name).substr(0, 255);
}

// Emits records of one type holding a list of entries, starting a new record before the
// body would grow past kRecordLimit.
template <typename Entry, typename Write>
void list_records(std::vector<uint8_t>& out, uint8_t type, const std::vector<Entry>& entries,
                  Write write_entry) {
    omf::RecordWriter record(type);
    for (const auto& entry : entries) {
        omf::RecordWriter one(type);
        write_entry(one, entry);
        if (record.size() > 0 && record.size() + one.size() > kRecordLimit) {
            record.finish_into(out);
            record = omf::RecordWriter(type);
        }
        record.bytes(one.body());
    }
    if (record.size() > 0)
        record.finish_into(out);
}

// For each source file a THEADR naming it and its LINNUM records, segment by segment; then the
// named places. A run of code that no other run follows directly gets a line-0 entry at its
// end, so that the linker knows where the line's code stops.
void write_debug_records(std::vector<uint8_t>& out, const ModuleDescription& module) {
    constexpr uint32_t kLargestLine = 0xFFFF; // a LINNUM line number is 16 bits
    std::vector<const LineCode*> runs;
    for (const LineCode& code : module.lines.code())
        if (code.line <= static_cast<int>(kLargestLine))
            runs.push_back(&code);
    std::stable_sort(runs.begin(), runs.end(), [](const LineCode* a, const LineCode* b) {
        return a->segment != b->segment ? a->segment < b->segment : a->begin < b->begin;
    });
    std::set<std::pair<int, uint32_t>> starts; // segment, offset
    for (const LineCode* code : runs)
        starts.emplace(code->segment, code->begin);
    const auto& files = module.lines.files();
    for (std::size_t file = 0; file < files.size(); ++file) {
        omf::RecordWriter theadr(omf::THEADR);
        theadr.name(clip(files[file]));
        theadr.finish_into(out);
        std::vector<omf::LineNumber> numbers;
        auto flush = [&](int segment) {
            if (!numbers.empty())
                omf::write_line_numbers(out, static_cast<unsigned>(segment + 1), numbers);
            numbers.clear();
        };
        int segment = -1;
        for (const LineCode* code : runs) {
            if (code->file != static_cast<int>(file))
                continue;
            if (code->segment != segment)
                flush(segment);
            segment = code->segment;
            numbers.push_back(
                {static_cast<uint16_t>(code->line), static_cast<uint16_t>(code->begin)});
            if (code->end <= kLargestLine && !starts.contains({code->segment, code->end}))
                numbers.push_back({0, static_cast<uint16_t>(code->end)});
        }
        flush(segment);
    }
    omf::write_debug_symbols(out, module.symbols);
}

} // namespace

std::vector<uint8_t> write_object(const ModuleDescription& module, const ObjectImage& image) {
    std::vector<uint8_t> out;
    // The data records and their fixups are nearly all of the object: room for them up front.
    std::size_t data_bytes = 0;
    for (const auto& data : image.records())
        data_bytes += data.data.size() + 5 * data.fixups.size() + 16;
    out.reserve(data_bytes + 1024);
    {
        omf::RecordWriter theadr(omf::THEADR);
        theadr.name(clip(module.name));
        theadr.finish_into(out);
    }
    if (module.dosseg) {
        omf::RecordWriter comment(omf::COMENT);
        comment.byte(0x80); // not to be purged
        comment.byte(omf::COMENT_DOSSEG);
        comment.finish_into(out);
    }
    // LNAMES: index 1 is the empty name (no class, no overlay).
    std::vector<std::string> names{""};
    std::map<std::string, unsigned> name_index{{"", 1}};
    auto lname = [&](const std::string& n) {
        auto [it, inserted] = name_index.emplace(n, static_cast<unsigned>(names.size() + 1));
        if (inserted)
            names.push_back(n);
        return it->second;
    };
    struct SegNames {
        unsigned name, class_name;
    };
    std::vector<SegNames> seg_names;
    for (const auto& s : module.segments)
        seg_names.push_back({lname(s.name), lname(s.class_name)});
    std::vector<unsigned> group_names;
    for (const auto& g : module.groups)
        group_names.push_back(lname(g.name));
    list_records(out, omf::LNAMES, names,
                 [](omf::RecordWriter& r, const std::string& n) { r.name(clip(n)); });

    for (std::size_t i = 0; i < module.segments.size(); ++i) {
        const auto& s = module.segments[i];
        omf::RecordWriter segdef(omf::SEGDEF);
        const bool big = s.length >= 0x10000;
        segdef.byte(omf::acbp(s.at ? omf::Align::Absolute : s.align, s.combine, big));
        if (s.at) {
            segdef.word(s.at_frame);
            segdef.byte(0);
        }
        segdef.word(static_cast<uint16_t>(big ? 0 : s.length));
        segdef.index(seg_names[i].name);
        segdef.index(seg_names[i].class_name);
        segdef.index(1);
        segdef.finish_into(out);
    }
    for (std::size_t i = 0; i < module.groups.size(); ++i) {
        omf::RecordWriter grpdef(omf::GRPDEF);
        grpdef.index(group_names[i]);
        for (int s : module.groups[i].segments) {
            grpdef.byte(0xFF);
            grpdef.index(static_cast<unsigned>(s + 1));
        }
        grpdef.finish_into(out);
    }
    list_records(out, omf::EXTDEF, module.externs, [](omf::RecordWriter& r, const std::string& n) {
        r.name(clip(n));
        r.index(0);
    });
    // PUBDEF: one run per segment (the base is per record).
    std::map<int, std::vector<const ModulePublic*>> by_segment;
    for (const auto& p : module.publics)
        by_segment[p.segment].push_back(&p);
    for (const auto& entry : by_segment) {
        const int segment = entry.first;
        const auto& list = entry.second;
        omf::RecordWriter record(omf::PUBDEF);
        auto start_record = [&] {
            record = omf::RecordWriter(omf::PUBDEF);
            if (segment < 0) {
                record.index(0);
                record.index(0);
                record.word(0);
            } else {
                const int group = [&] {
                    for (std::size_t g = 0; g < module.groups.size(); ++g)
                        for (int s : module.groups[g].segments)
                            if (s == segment)
                                return static_cast<int>(g);
                    return -1;
                }();
                record.index(static_cast<unsigned>(group + 1));
                record.index(static_cast<unsigned>(segment + 1));
            }
        };
        start_record();
        const std::size_t header = record.size();
        for (const ModulePublic* p : list) {
            if (record.size() > kRecordLimit) {
                record.finish_into(out);
                start_record();
            }
            record.name(clip(p->name));
            record.word(static_cast<uint16_t>(p->offset));
            record.index(0);
        }
        if (record.size() > header)
            record.finish_into(out);
    }
    for (const auto& data : image.records()) {
        omf::RecordWriter record(data.iterated ? omf::LIDATA : omf::LEDATA);
        record.index(static_cast<unsigned>(data.segment + 1));
        record.word(static_cast<uint16_t>(data.offset));
        record.bytes(data.data);
        record.finish_into(out);
        if (data.fixups.empty())
            continue;
        omf::RecordWriter fixupp(omf::FIXUPP);
        for (const auto& f : data.fixups) {
            const unsigned locat = 0x8000u | (f.self_relative ? 0u : 0x4000u) |
                                   static_cast<unsigned>(f.location) << 10 | (f.offset & 0x3FF);
            fixupp.byte(static_cast<uint8_t>(locat >> 8));
            fixupp.byte(static_cast<uint8_t>(locat));
            // F=0, frame method, T=0, P=1 (no displacement: it is in the data), target method.
            fixupp.byte(static_cast<uint8_t>(static_cast<unsigned>(f.frame) << 4 | 4u |
                                             static_cast<unsigned>(f.target)));
            if (f.frame == omf::Frame::Segment || f.frame == omf::Frame::Group ||
                f.frame == omf::Frame::External)
                fixupp.index(f.frame_index + 1);
            fixupp.index(f.target_index + 1);
        }
        fixupp.finish_into(out);
    }
    if (module.debug_info)
        write_debug_records(out, module);
    omf::RecordWriter modend(omf::MODEND);
    if (module.start) {
        const auto& s = *module.start;
        modend.byte(0xC1); // main module, start address given as a logical address
        const bool group = s.group >= 0;
        // Frame F0 (segment) or F1 (group), target T0 (segment) with displacement.
        modend.byte(static_cast<uint8_t>((group ? 1u : 0u) << 4));
        modend.index(static_cast<unsigned>((group ? s.group : s.segment) + 1));
        modend.index(static_cast<unsigned>(s.segment + 1));
        modend.word(static_cast<uint16_t>(s.offset));
    } else {
        modend.byte(0x00);
    }
    modend.finish_into(out);
    return out;
}

} // namespace velkor::mk
