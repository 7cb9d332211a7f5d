// The line table: ranges of code by linear address, each with its file and line.
#include "debugsession/line_map.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace velkor::debugsession {

namespace {

bool same_name(std::string_view a, std::string_view b) {
    return std::ranges::equal(
        a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

} // namespace

std::string address_text(CodeAddress at) {
    char text[16];
    std::snprintf(text, sizeof text, "%04X:%04X", at.segment, at.offset);
    return text;
}

bool SourceLine::operator==(const SourceLine& other) const {
    return line == other.line && same_name(file, other.file);
}

size_t LineMap::file_index(std::string_view file) const {
    return static_cast<size_t>(
        std::ranges::find_if(files_, [&](const std::string& f) { return same_name(f, file); }) -
        files_.begin());
}

void LineMap::add(std::string_view file, int line, uint16_t segment, uint16_t begin, uint32_t end) {
    if (end <= begin || end > 0x10000)
        return;
    size_t index = file_index(file);
    if (index == files_.size())
        files_.emplace_back(file);
    Range range{CodeAddress{segment, begin}.linear(), 0, segment, begin, index, line};
    range.end = range.begin + (end - begin);
    // Tables come in address order, so the new range usually goes last.
    auto at = std::ranges::upper_bound(ranges_, range.begin, {}, &Range::begin);
    if (at != ranges_.begin()) {
        Range& before = *(at - 1);
        if (before.end == range.begin && before.file == index && before.line == line) {
            before.end = range.end;
            return;
        }
    }
    if (at != ranges_.end() && at->begin == range.end && at->file == index && at->line == line) {
        at->begin = range.begin;
        at->segment = segment;
        at->offset = begin;
        return;
    }
    ranges_.insert(at, range);
}

const LineMap::Range* LineMap::range_at(uint32_t linear) const {
    auto at = std::ranges::upper_bound(ranges_, linear, {}, &Range::begin);
    if (at == ranges_.begin())
        return nullptr;
    --at;
    return linear < at->end ? &*at : nullptr;
}

std::optional<SourceLine> LineMap::line_at(CodeAddress at) const {
    const Range* range = range_at(at.linear());
    if (range == nullptr)
        return std::nullopt;
    return SourceLine{files_[range->file], range->line};
}

bool LineMap::starts_line(CodeAddress at) const {
    const Range* range = range_at(at.linear());
    return range != nullptr && range->begin == at.linear();
}

std::vector<CodeAddress> LineMap::starts_of(std::string_view file, int line) const {
    std::vector<CodeAddress> starts;
    const size_t index = file_index(file);
    for (const Range& range : ranges_)
        if (range.file == index && range.line == line)
            starts.push_back({range.segment, range.offset});
    return starts;
}

std::optional<int> LineMap::next_line_with_code(std::string_view file, int line) const {
    const size_t index = file_index(file);
    std::optional<int> next;
    for (const Range& range : ranges_)
        if (range.file == index && range.line >= line && (!next || range.line < *next))
            next = range.line;
    return next;
}

LineMap LineMap::relocated(uint16_t base) const {
    LineMap moved;
    for (const Range& range : ranges_)
        moved.add(files_[range.file], range.line, static_cast<uint16_t>(range.segment + base),
                  range.offset, range.offset + (range.end - range.begin));
    return moved;
}

LineMap line_map_of(const debuginfo::DebugInfo& info) {
    LineMap map;
    for (const debuginfo::LineCode& code : info.lines)
        map.add(info.files[code.file], code.line, code.paragraph, code.begin, code.end);
    return map;
}

} // namespace velkor::debugsession
