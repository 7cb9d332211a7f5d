#include "omf/debug_records.h"

namespace velkor::omf {

namespace {

// Keeps the records well inside what linkers of the era buffer.
constexpr std::size_t kRecordLimit = 1000;
constexpr uint8_t kSymbolsVersion = 1;
constexpr uint8_t kKeepComment = 0x80;
constexpr uint8_t kLastKind = 3;

} // namespace

void write_line_numbers(std::vector<uint8_t>& out, unsigned segment_index,
                        std::span<const LineNumber> lines) {
    std::size_t next = 0;
    while (next < lines.size()) {
        RecordWriter record(LINNUM);
        record.index(0);
        record.index(segment_index);
        for (; next < lines.size() && record.size() < kRecordLimit; ++next) {
            record.word(lines[next].line);
            record.word(lines[next].offset);
        }
        record.finish_into(out);
    }
}

LineNumbers read_line_numbers(const Record& r) {
    FieldReader f(r);
    LineNumbers numbers;
    f.index(); // the base group: not used for 16-bit line numbers
    const std::size_t pos = f.pos();
    numbers.segment_index = f.index();
    if (numbers.segment_index == 0)
        throw r.error_at(pos, "line numbers must name a segment");
    while (!f.at_end()) {
        LineNumber n;
        n.line = f.word();
        n.offset = f.word();
        numbers.lines.push_back(n);
    }
    return numbers;
}

void write_debug_symbols(std::vector<uint8_t>& out, std::span<const DebugSymbolEntry> symbols) {
    std::size_t next = 0;
    while (next < symbols.size()) {
        RecordWriter record(COMENT);
        record.byte(kKeepComment);
        record.byte(COMENT_DEBUG_SYMBOLS);
        record.byte(kSymbolsVersion);
        for (; next < symbols.size() && record.size() < kRecordLimit; ++next) {
            const DebugSymbolEntry& s = symbols[next];
            record.byte(s.kind);
            record.index(s.segment_index);
            record.word(s.offset);
            record.name(std::string_view(s.type).substr(0, 255));
            record.dword(s.size);
            record.dword(s.count);
            record.name(std::string_view(s.name).substr(0, 255));
        }
        record.finish_into(out);
    }
}

bool is_debug_symbols(const Record& r) {
    return r.type == COMENT && r.body.size() >= 2 && r.body[1] == COMENT_DEBUG_SYMBOLS;
}

std::optional<std::vector<DebugSymbolEntry>> read_debug_symbols(const Record& r) {
    if (!is_debug_symbols(r) || r.body.size() < 3 || r.body[2] != kSymbolsVersion)
        return std::nullopt;
    FieldReader f(r);
    f.bytes(3);
    std::vector<DebugSymbolEntry> symbols;
    try {
        while (!f.at_end()) {
            DebugSymbolEntry s;
            s.kind = f.byte();
            s.segment_index = f.index();
            s.offset = f.word();
            s.type = f.name();
            s.size = f.dword();
            s.count = f.dword();
            s.name = f.name();
            if (s.kind > kLastKind || s.segment_index == 0 || s.type.empty() || s.name.empty())
                return std::nullopt;
            symbols.push_back(std::move(s));
        }
    } catch (const Error&) {
        return std::nullopt;
    }
    return symbols;
}

} // namespace velkor::omf
