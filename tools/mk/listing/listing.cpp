// The listing writer: rows, messages, page headings and the closing tables.
#include "mk/listing/listing.h"

#include "mk/messages.h"
#include "mk/model/symbols.h"
#include "text/text.h"

#include <algorithm>
#include <map>
#include <utility>

namespace velkor::mk {

namespace {

constexpr std::size_t kValueColumnWidth = 22;
constexpr std::size_t kNameColumnWidth = 33;
constexpr int kHeadingLines = 4;
constexpr int kTabWidth = 8;

using text::hex;

// A number as the tables show it: four digits at least, negative ones with a sign.
std::string number(int64_t v) {
    return v < 0 ? "-" + hex(0 - static_cast<uint64_t>(v), 4) : hex(static_cast<uint64_t>(v), 4);
}

std::string padded(std::string s, std::size_t width) {
    if (s.size() < width)
        s.append(width - s.size(), ' ');
    return s;
}

// "NAME . . . . ." up to width, the dots lined up from one row to the next.
std::string dotted(const std::string& name, std::size_t width) {
    std::string s = name + ' ';
    while (s.size() + 1 < width)
        s += s.size() % 2 == 0 ? ". " : " ";
    return padded(s, width);
}

// Source text as printed: tabs expanded, control characters made visible.
std::string printable(std::string_view text) {
    std::string s;
    s.reserve(text.size());
    for (char c : text) {
        if (c == '\t')
            s.append(kTabWidth - s.size() % kTabWidth, ' ');
        else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            s += '.';
        else
            s += c;
    }
    return s;
}

std::string item_text(const ListingItem& item) {
    switch (item.kind) {
    case ListingItem::Kind::Value: {
        std::string s;
        if (item.segment_value) {
            s = "----";
        } else {
            for (auto b = item.bytes.rbegin(); b != item.bytes.rend(); ++b)
                s += hex(*b, 2);
        }
        if (item.mark == ListingItem::Mark::Relocatable)
            s += " R";
        else if (item.mark == ListingItem::Mark::External)
            s += " E";
        return s;
    }
    case ListingItem::Kind::Unknown:
        return std::string(2 * std::min<std::size_t>(item.count, 16), '?');
    case ListingItem::Kind::DupOpen:
        return hex(item.count, 4) + "[";
    case ListingItem::Kind::DupClose:
        return "]";
    }
    return {};
}

// The value column of a line, cut into pieces that fit the column.
std::vector<std::string> value_rows(const ListingLine& line) {
    std::vector<std::string> texts;
    if (line.equated_number)
        texts.push_back("= " + number(*line.equated_number));
    else if (!line.equated_text.empty())
        texts.push_back("= " + printable(line.equated_text).substr(0, kValueColumnWidth - 2));
    for (const auto& item : line.items)
        texts.push_back(item_text(item));
    if (line.items_cut)
        texts.emplace_back("...");
    std::vector<std::string> rows;
    std::string row;
    for (const auto& t : texts) {
        if (!row.empty() && row.size() + 1 + t.size() > kValueColumnWidth) {
            rows.push_back(std::move(row));
            row.clear();
        }
        row += (row.empty() ? "" : " ") + t;
    }
    if (!row.empty() || rows.empty())
        rows.push_back(std::move(row));
    return rows;
}

char marker(const ListingLine& line) {
    if (line.expansion_level > 9)
        return '+';
    if (line.expansion_level > 0)
        return static_cast<char>('0' + line.expansion_level);
    return line.include_level > 0 ? 'C' : ' ';
}

bool shown(const ListingLine& line) {
    if (!line.listed)
        return false;
    if (line.expansion_level == 0)
        return true;
    switch (line.macros) {
    case MacroListing::All:
        return true;
    case MacroListing::None:
        return false;
    case MacroListing::CodeOnly:
        return !line.items.empty();
    }
    return true;
}

// Lays lines out on pages, each headed by the banner, the title and the subtitle.
class Pager {
public:
    Pager(const ListingOptions& options, std::string title)
        : options_(options), title_(std::move(title)) {}

    void line(std::string_view text) {
        if (line_on_page_ == 0 || line_on_page_ >= page_lines_)
            heading();
        out_.append(text);
        out_ += '\n';
        ++line_on_page_;
    }
    // The next line starts a page (of a new section when asked).
    void break_page(bool new_section) {
        if (new_section)
            section_start_ = true;
        line_on_page_ = page_lines_;
    }
    void set_size(int lines, int width) {
        if (lines > 0)
            page_lines_ = lines;
        if (width > 0)
            page_width_ = width;
    }
    void set_subtitle(std::string subtitle) { subtitle_ = std::move(subtitle); }
    std::string take() { return std::move(out_); }

private:
    void heading() {
        if (page_ > 0)
            out_ += '\f';
        if (section_start_) {
            ++section_;
            page_ = 0;
            section_start_ = false;
        }
        ++page_;
        out_ += spread(options_.banner, options_.date_time);
        out_ += spread(title_, "Page " + std::to_string(section_) + "-" + std::to_string(page_));
        out_ += subtitle_ + "\n\n";
        line_on_page_ = kHeadingLines;
    }
    // left and right on one line, right-aligned to the page width.
    std::string spread(const std::string& left, const std::string& right) const {
        if (right.empty())
            return left + "\n";
        const std::size_t width = static_cast<std::size_t>(page_width_);
        const std::size_t gap =
            left.size() + right.size() + 2 <= width ? width - left.size() - right.size() : 2;
        return left + std::string(gap, ' ') + right + "\n";
    }

    const ListingOptions& options_;
    std::string title_;
    std::string subtitle_;
    std::string out_;
    int page_lines_ = kDefaultPageLines;
    int page_width_ = kDefaultPageWidth;
    int line_on_page_ = 0;
    int section_ = 1;
    int page_ = 0;
    bool section_start_ = false;
};

std::string first_title(const std::vector<ListingLine>& lines, const std::string& fallback) {
    for (const auto& l : lines)
        if (l.page_control == PageControl::Title)
            return printable(l.page_text);
    return fallback;
}

// The first page's subtitle: a SUBTTL before the first page break.
std::string first_subtitle(const std::vector<ListingLine>& lines) {
    for (const auto& l : lines) {
        if (l.page_control == PageControl::NewPage || l.page_control == PageControl::NewSection)
            break;
        if (l.page_control == PageControl::Subtitle)
            return printable(l.page_text);
    }
    return {};
}

void source_rows(Pager& pager, const ListingLine& line) {
    const auto values = value_rows(line);
    const std::string where =
        line.segment >= 0 || line.in_structure ? hex(line.offset & 0xFFFF, 4) : "    ";
    std::string first = " " + where + "  " + padded(values[0], kValueColumnWidth) + " " +
                        marker(line) + " " + printable(line.text);
    while (!first.empty() && first.back() == ' ')
        first.pop_back();
    pager.line(first);
    for (std::size_t i = 1; i < values.size(); ++i)
        pager.line("       " + values[i]);
}

void page_control(Pager& pager, const ListingLine& line) {
    switch (line.page_control) {
    case PageControl::NewPage:
        pager.break_page(false);
        break;
    case PageControl::NewSection:
        pager.break_page(true);
        break;
    case PageControl::PageSize:
        pager.set_size(line.page_lines, line.page_width);
        break;
    case PageControl::Subtitle:
        pager.set_subtitle(printable(line.page_text));
        break;
    default:
        break;
    }
}

std::string align_name(int align) {
    switch (align) {
    case 1:
        return "BYTE";
    case 2:
        return "WORD";
    case 256:
        return "PAGE";
    default:
        return "PARA";
    }
}

void segment_tables(Pager& pager, const ListingTables& tables) {
    pager.line("Segments and Groups:");
    pager.line("");
    pager.line(padded("                N a m e", kNameColumnWidth) +
               "Length   Align    Combine  Class");
    pager.line("");
    auto segment_row = [&](const ListedSegment& s, const std::string& indent) {
        std::string row = dotted(indent + s.name, kNameColumnWidth) + padded(hex(s.length, 4), 9) +
                          padded(align_name(s.align), 9) + padded(s.combine, 9);
        if (!s.class_name.empty())
            row += "'" + s.class_name + "'";
        while (!row.empty() && row.back() == ' ')
            row.pop_back();
        pager.line(row);
    };
    std::vector<bool> in_group(tables.segments.size(), false);
    std::vector<const ListedGroup*> groups;
    for (const auto& g : tables.groups)
        groups.push_back(&g);
    std::sort(groups.begin(), groups.end(),
              [](const ListedGroup* a, const ListedGroup* b) { return a->name < b->name; });
    for (const ListedGroup* g : groups) {
        pager.line(dotted(g->name, kNameColumnWidth) + "GROUP");
        for (int index : g->segments) {
            if (index < 0 || static_cast<std::size_t>(index) >= tables.segments.size())
                continue;
            in_group[static_cast<std::size_t>(index)] = true;
            segment_row(tables.segments[static_cast<std::size_t>(index)], "  ");
        }
    }
    std::vector<const ListedSegment*> alone;
    for (std::size_t i = 0; i < tables.segments.size(); ++i)
        if (!in_group[i])
            alone.push_back(&tables.segments[i]);
    std::sort(alone.begin(), alone.end(),
              [](const ListedSegment* a, const ListedSegment* b) { return a->name < b->name; });
    for (const ListedSegment* s : alone)
        segment_row(*s, "");
}

std::string size_name(int size, const std::string& structure) {
    if (!structure.empty())
        return structure;
    switch (size) {
    case kTypeNear:
        return "NEAR";
    case kTypeFar:
        return "FAR";
    case 1:
        return "BYTE";
    case 2:
        return "WORD";
    case 4:
        return "DWORD";
    case 6:
        return "FWORD";
    case 8:
        return "QWORD";
    case 10:
        return "TBYTE";
    default:
        return hex(static_cast<uint64_t>(size), 4);
    }
}

std::string symbol_row(const ListedSymbol& s) {
    std::string type;
    std::string value = number(s.value);
    std::string attributes;
    auto add = [&](const std::string& a) {
        if (!a.empty())
            attributes += (attributes.empty() ? "" : " ") + a;
    };
    switch (s.kind) {
    case ListedSymbol::Kind::NearLabel:
        type = "L NEAR";
        break;
    case ListedSymbol::Kind::FarLabel:
        type = "L FAR";
        break;
    case ListedSymbol::Kind::NearProcedure:
        type = "N PROC";
        break;
    case ListedSymbol::Kind::FarProcedure:
        type = "F PROC";
        break;
    case ListedSymbol::Kind::Variable:
        type = "L " + size_name(s.type, s.type_name);
        break;
    case ListedSymbol::Kind::Number:
        type = "Number";
        break;
    case ListedSymbol::Kind::Text:
        type = "Text";
        value = printable(s.text);
        break;
    case ListedSymbol::Kind::External:
        type = s.type == 0 ? "Number" : "L " + size_name(s.type, {});
        break;
    case ListedSymbol::Kind::Structure:
        type = "Struct";
        break;
    }
    add(s.segment);
    if (s.is_public)
        add("Global");
    if (s.kind == ListedSymbol::Kind::External)
        add("External");
    const bool procedure =
        s.kind == ListedSymbol::Kind::NearProcedure || s.kind == ListedSymbol::Kind::FarProcedure;
    if (s.length > 1 || procedure)
        add("Length = " + hex(static_cast<uint64_t>(s.length), 4));
    std::string row =
        dotted(s.name, kNameColumnWidth) + padded(type, 9) + padded(value, 9) + attributes;
    while (!row.empty() && row.back() == ' ')
        row.pop_back();
    return row;
}

void symbol_table(Pager& pager, const ListingTables& tables) {
    pager.line("Symbols:");
    pager.line("");
    pager.line(padded("                N a m e", kNameColumnWidth) + "Type     Value    Attr");
    pager.line("");
    for (const auto& s : tables.symbols)
        pager.line(symbol_row(s));
}

std::string count_line(std::size_t n, const std::string& what) {
    return padded("", 7 - std::min<std::size_t>(7, std::to_string(n).size())) + std::to_string(n) +
           " " + what;
}

} // namespace

std::string diagnostic_line(const Diagnostic& d, const std::string& source_name) {
    return (d.file.empty() ? source_name : d.file) + "(" + std::to_string(d.line) +
           "): " + format_message(d.msg, d.argument);
}

std::string format_listing(const AssemblyResult& result, const ListingOptions& options) {
    const auto& lines = result.listing;
    Pager pager(options, first_title(lines, options.module_name));
    pager.set_subtitle(first_subtitle(lines));

    // Each message goes after the last row of its line (macro expansion rows share the
    // number of the line that called the macro); the rest after the last row.
    std::map<std::pair<std::string, int>, std::size_t> last_row;
    for (std::size_t i = 0; i < lines.size(); ++i)
        last_row[{lines[i].file, lines[i].line}] = i;
    std::vector<std::vector<const Diagnostic*>> messages(lines.size());
    std::vector<const Diagnostic*> unplaced;
    for (const auto& d : result.diagnostics) {
        const auto found = last_row.find({d.file, d.line});
        if (found == last_row.end())
            unplaced.push_back(&d);
        else
            messages[found->second].push_back(&d);
    }

    std::size_t source_lines = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const ListingLine& line = lines[i];
        if (line.expansion_level == 0)
            ++source_lines;
        // A line with a message is shown whatever hides it: that is where students look.
        if (shown(line) || !messages[i].empty())
            source_rows(pager, line);
        for (const Diagnostic* d : messages[i])
            pager.line(diagnostic_line(*d, options.source_name));
        page_control(pager, line);
    }
    for (const Diagnostic* d : unplaced)
        pager.line(diagnostic_line(*d, options.source_name));

    pager.break_page(false);
    segment_tables(pager, result.tables);
    pager.line("");
    symbol_table(pager, result.tables);
    pager.line("");
    pager.line(count_line(source_lines, "Source  Lines"));
    pager.line(count_line(lines.size(), "Total   Lines"));
    pager.line(count_line(result.tables.symbols.size() + result.tables.segments.size() +
                              result.tables.groups.size(),
                          "Symbols"));
    pager.line("");
    // The counts end the listing as they end the messages.
    pager.line("  " + std::to_string(result.warnings) + " Warning Errors");
    pager.line("  " + std::to_string(result.errors) + " Severe  Errors");
    return pager.take();
}

} // namespace velkor::mk
