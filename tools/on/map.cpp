// write_map: plain text with CR LF line ends, as DOS tools write.
#include "on/map.h"

#include <algorithm>
#include <cstdio>

namespace velkor::on {

std::string write_map(const Program& p) {
    std::string out;
    char line[256];
    auto emit = [&](const char* s) {
        out += s;
        out += "\r\n";
    };
    emit("");
    emit(" Start  Stop   Length Name                   Class");
    for (const OutSegment& s : p.segments) {
        const uint32_t stop = s.length ? s.start + s.length - 1 : s.start;
        std::snprintf(line, sizeof line, " %05XH %05XH %05XH %-22s %s%s", s.start, stop, s.length,
                      s.name.c_str(), s.cls.c_str(), s.absolute ? "  (AT, not loaded)" : "");
        emit(line);
    }
    if (!p.groups.empty()) {
        emit("");
        emit(" Origin   Group");
        for (const OutGroup& g : p.groups) {
            std::snprintf(line, sizeof line, " %04X:0   %s", g.frame, g.name.c_str());
            emit(line);
        }
    }
    auto publics = [&](const char* title, std::vector<const OutPublic*> list) {
        emit("");
        emit(title);
        emit("");
        for (const OutPublic* q : list) {
            std::snprintf(line, sizeof line, " %04X:%04X  %s %s", q->frame, q->offset,
                          q->absolute ? "Abs" : "   ", q->name.c_str());
            emit(line);
        }
    };
    std::vector<const OutPublic*> by_name;
    for (const OutPublic& q : p.publics)
        by_name.push_back(&q);
    std::vector<const OutPublic*> by_value = by_name;
    std::stable_sort(by_name.begin(), by_name.end(),
                     [](auto* a, auto* b) { return a->name < b->name; });
    std::stable_sort(by_value.begin(), by_value.end(), [](auto* a, auto* b) {
        const uint32_t va = uint32_t{a->frame} * 16 + a->offset;
        const uint32_t vb = uint32_t{b->frame} * 16 + b->offset;
        return va < vb;
    });
    publics("  Address         Publics by Name", by_name);
    publics("  Address         Publics by Value", by_value);
    emit("");
    // Objects with line numbers: one block for each source file in each segment of an object,
    // four "line frame:offset" pairs a row.
    for (const OutLineBlock& block : p.line_blocks) {
        emit("");
        std::snprintf(line, sizeof line, "Line numbers for %s(%s) segment %s", block.object.c_str(),
                      block.source.c_str(), block.segment.c_str());
        emit(line);
        emit("");
        std::string row;
        for (std::size_t i = 0; i < block.lines.size(); ++i) {
            std::snprintf(line, sizeof line, "%6d %04X:%04X", block.lines[i].line, block.frame,
                          block.lines[i].offset);
            row += (row.empty() ? "" : "   ") + std::string(line);
            if (i % 4 == 3 || i + 1 == block.lines.size()) {
                emit(row.c_str());
                row.clear();
            }
        }
        emit("");
    }
    if (p.has_start) {
        std::snprintf(line, sizeof line, "Program entry point at %04X:%04X", p.cs, p.ip);
        emit(line);
    }
    return out;
}

} // namespace velkor::on
