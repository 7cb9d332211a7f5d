// Test helpers: assemble source text in memory, pick out a line's bytes from the listing, and
// format message lines the way the command line prints them.
#pragma once

#include "mk/assembler.h"
#include "mk/line_source.h"
#include "text/text.h"

#include <cstdint>
#include <string>
#include <vector>

namespace velkor::mk::test {

inline AssemblyResult assemble_text(const std::string& text, const std::string& name = "t.asm") {
    TextSource source(name, text);
    AssembleOptions options;
    options.module_name = name;
    options.want_listing = true;
    return assemble(source, options);
}

inline std::string hex_bytes(const std::vector<uint8_t>& bytes) {
    std::string s;
    for (uint8_t b : bytes) {
        if (!s.empty())
            s += ' ';
        s += text::hex(b, 2);
    }
    return s;
}

inline std::vector<uint8_t> listing_bytes(const AssemblyResult& r, int line) {
    for (const auto& l : r.listing)
        if (l.line == line)
            return l.bytes;
    return {};
}

// Every byte the listing shows, in source order.
inline std::string emitted(const AssemblyResult& r) {
    std::vector<uint8_t> all;
    for (const auto& l : r.listing)
        all.insert(all.end(), l.bytes.begin(), l.bytes.end());
    return hex_bytes(all);
}

// "t.asm(3): error A2009: Symbol not defined (FOO)" lines, one per diagnostic.
inline std::vector<std::string> message_lines(const AssemblyResult& r,
                                              const std::string& name = "t.asm") {
    std::vector<std::string> lines;
    for (const auto& d : r.diagnostics)
        lines.push_back(name + "(" + std::to_string(d.line) +
                        "): " + format_message(d.msg, d.argument));
    return lines;
}

} // namespace velkor::mk::test
