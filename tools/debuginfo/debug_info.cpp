#include "debuginfo/debug_info.h"

#include <array>
#include <charconv>
#include <fstream>
#include <ostream>
#include <sstream>

namespace velkor::debuginfo {

namespace {

constexpr std::string_view kHeader = "VELKOR-DEBUG 1";
// A debug file is a few lines per source line; anything far larger is not one.
constexpr std::uintmax_t kLargestFile = 64u << 20;

constexpr std::array<std::string_view, 4> kKindNames = {"label", "proc", "variable", "segment"};

std::string hex(uint32_t value) {
    std::array<char, 8> digits{};
    const auto [end, ec] = std::to_chars(digits.data(), digits.data() + digits.size(), value, 16);
    std::string text(digits.data(), end);
    for (char& c : text)
        if (c >= 'a' && c <= 'f')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// Splits off the next blank-separated field; empty when the line has no more.
std::string_view next_field(std::string_view& rest) {
    const size_t start = rest.find_first_not_of(' ');
    if (start == std::string_view::npos) {
        rest = {};
        return {};
    }
    rest.remove_prefix(start);
    const size_t end = rest.find(' ');
    const std::string_view field = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    return field;
}

template <typename T> bool number(std::string_view field, T& value, int base, T largest) {
    uint64_t parsed = 0;
    const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), parsed, base);
    if (field.empty() || ec != std::errc{} || end != field.data() + field.size() ||
        parsed > largest)
        return false;
    value = static_cast<T>(parsed);
    return true;
}

bool hex16(std::string_view field, uint16_t& value) {
    return number<uint16_t>(field, value, 16, 0xFFFF);
}
bool hex32(std::string_view field, uint32_t& value, uint32_t largest = 0xFFFFFFFF) {
    return number<uint32_t>(field, value, 16, largest);
}

// One item line into info; an empty string when it went well, else what is wrong with it.
std::string parse_item(std::string_view kind, std::string_view rest, DebugInfo& info) {
    if (kind == "file") {
        uint32_t index = 0;
        if (!hex32(next_field(rest), index) || index != info.files.size())
            return "file numbers must count up from 0";
        const size_t start = rest.find_first_not_of(' ');
        if (start == std::string_view::npos)
            return "a file without a name";
        info.files.emplace_back(rest.substr(start));
        return {};
    }
    if (kind == "segment") {
        Segment segment;
        segment.name = next_field(rest);
        segment.class_name = next_field(rest);
        if (segment.name.empty() || !hex16(next_field(rest), segment.paragraph) ||
            !hex32(next_field(rest), segment.length, 0x10000))
            return "a segment needs a name, a class, a paragraph and a length up to 10000";
        info.segments.push_back(std::move(segment));
        return {};
    }
    if (kind == "line") {
        LineCode code;
        uint32_t line = 0;
        if (!hex32(next_field(rest), code.file) ||
            !number<uint32_t>(next_field(rest), line, 10, 0x7FFFFFFF) || line == 0 ||
            !hex16(next_field(rest), code.paragraph) || !hex16(next_field(rest), code.begin) ||
            !hex32(next_field(rest), code.end, 0x10000) || code.end <= code.begin)
            return "a line needs a file, a line number, a paragraph and a range of bytes";
        if (code.file >= info.files.size())
            return "a line names a file that was not listed before it";
        code.line = static_cast<int>(line);
        info.lines.push_back(code);
        return {};
    }
    if (kind == "symbol") {
        Symbol symbol;
        const std::string_view kind_name = next_field(rest);
        bool known = false;
        for (size_t i = 0; i < kKindNames.size(); ++i)
            if (kKindNames[i] == kind_name) {
                symbol.kind = static_cast<SymbolKind>(i);
                known = true;
            }
        symbol.name = next_field(rest);
        if (!known || symbol.name.empty() || !hex16(next_field(rest), symbol.paragraph) ||
            !hex16(next_field(rest), symbol.offset))
            return "a symbol needs a kind, a name, a paragraph and an offset";
        symbol.type = next_field(rest);
        if (symbol.type.empty() || !hex32(next_field(rest), symbol.size) ||
            !hex32(next_field(rest), symbol.count))
            return "a symbol needs a type, a size and a count";
        info.symbols.push_back(std::move(symbol));
        return {};
    }
    return {}; // a kind of a later version
}

} // namespace

std::filesystem::path debug_file_for(const std::filesystem::path& program) {
    std::filesystem::path file = program;
    file.replace_extension(".dbg");
    return file;
}

std::string_view symbol_kind_name(SymbolKind kind) {
    return kKindNames[static_cast<size_t>(kind)];
}

void write_debug_info(std::ostream& out, const DebugInfo& info) {
    out << kHeader << '\n';
    for (size_t i = 0; i < info.files.size(); ++i)
        out << "file " << hex(static_cast<uint32_t>(i)) << ' ' << info.files[i] << '\n';
    for (const Segment& s : info.segments)
        out << "segment " << s.name << ' ' << s.class_name << ' ' << hex(s.paragraph) << ' '
            << hex(s.length) << '\n';
    for (const LineCode& l : info.lines)
        out << "line " << hex(l.file) << ' ' << l.line << ' ' << hex(l.paragraph) << ' '
            << hex(l.begin) << ' ' << hex(l.end) << '\n';
    for (const Symbol& s : info.symbols)
        out << "symbol " << symbol_kind_name(s.kind) << ' ' << s.name << ' ' << hex(s.paragraph)
            << ' ' << hex(s.offset) << ' ' << s.type << ' ' << hex(s.size) << ' ' << hex(s.count)
            << '\n';
}

std::optional<DebugInfo> parse_debug_info(std::string_view text, std::string& error) {
    DebugInfo info;
    size_t line_number = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        ++line_number;
        if (line_number == 1) {
            if (line != kHeader) {
                error =
                    "not a debug file of this version (first line: " + std::string(kHeader) + ")";
                return std::nullopt;
            }
            continue;
        }
        std::string_view rest = line;
        const std::string_view kind = next_field(rest);
        if (kind.empty())
            continue;
        if (std::string wrong = parse_item(kind, rest, info); !wrong.empty()) {
            error = "line " + std::to_string(line_number) + ": " + wrong;
            return std::nullopt;
        }
    }
    if (line_number == 0) {
        error = "the debug file is empty";
        return std::nullopt;
    }
    return info;
}

std::optional<DebugInfo> read_debug_info(const std::filesystem::path& file, std::string& error) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    if (ec || !std::filesystem::is_regular_file(file, ec)) {
        error = "cannot read " + file.string();
        return std::nullopt;
    }
    if (size > kLargestFile) {
        error = file.string() + " is too large for a debug file";
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in && !in.eof()) {
        error = "cannot read " + file.string();
        return std::nullopt;
    }
    return parse_debug_info(text.str(), error);
}

} // namespace velkor::debuginfo
