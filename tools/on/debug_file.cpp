#include "on/debug_file.h"

#include "text/text.h"

#include <algorithm>

namespace velkor::on {

debuginfo::DebugInfo debug_info_of(const Program& p) {
    debuginfo::DebugInfo info;
    for (const OutSegment& s : p.segments)
        if (!s.absolute)
            info.segments.push_back({s.name, s.cls.empty() ? "-" : s.cls, s.frame, s.length});
    auto file_index = [&](const std::string& name) {
        const std::string key = text::to_upper(name);
        const auto known = std::find_if(info.files.begin(), info.files.end(),
                                        [&](const auto& f) { return text::to_upper(f) == key; });
        if (known != info.files.end())
            return static_cast<uint32_t>(known - info.files.begin());
        info.files.push_back(name);
        return static_cast<uint32_t>(info.files.size() - 1);
    };
    for (const OutLineBlock& block : p.line_blocks) {
        const uint32_t file = file_index(block.source);
        for (const OutLine& l : block.lines)
            info.lines.push_back({file, l.line, block.frame, l.offset, l.end});
    }
    for (const OutDebugSymbol& s : p.debug_symbols)
        info.symbols.push_back({s.kind, s.name, s.frame, s.offset, s.type, s.size, s.count});
    return info;
}

} // namespace velkor::on
