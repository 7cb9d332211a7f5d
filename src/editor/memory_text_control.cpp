// In-memory storage of the editor text: bytes, styles and line starts.
#include "editor/memory_text_control.h"

#include <algorithm>
#include <iterator>

namespace velkor {

MemoryTextControl::MemoryTextControl() {
    m_default.mask = CFM_COLOR | CFM_BOLD | CFM_ITALIC | CFM_PROTECTED;
}

MemoryTextControl::MemoryTextControl(std::string_view initialText) : MemoryTextControl() {
    storageReplace(0, 0, initialText);
}

std::string MemoryTextControl::textRange(Pos start, Pos end) const {
    start = std::clamp<Pos>(start, 0, textLength());
    end = std::clamp<Pos>(end, start, textLength());
    std::string out;
    out.reserve(static_cast<std::size_t>(end - start));
    m_bytes.copy(static_cast<std::size_t>(start), static_cast<std::size_t>(end),
                 std::back_inserter(out));
    return out;
}

int MemoryTextControl::lineFromChar(Pos pos) const {
    const auto it = std::upper_bound(m_lineStarts.begin(), m_lineStarts.end(), pos);
    return std::max(0, static_cast<int>(it - m_lineStarts.begin()) - 1);
}

CharStyle MemoryTextControl::defaultStyle() const {
    return applyFormat(CharStyle{}, m_default);
}

std::uint16_t MemoryTextControl::styleId(const CharStyle& style) {
    for (std::size_t i = 0; i < m_palette.size(); ++i)
        if (m_palette[i] == style)
            return static_cast<std::uint16_t>(i);
    if (m_palette.size() > 0xFFFF)
        return 0; // palette full: fall back to the oldest style rather than fail
    m_palette.push_back(style);
    return static_cast<std::uint16_t>(m_palette.size() - 1);
}

void MemoryTextControl::storageReplace(Pos start, Pos end, std::string_view bytes) {
    const Pos oldLength = textLength();
    const int firstLine = std::max(0, lineFromChar(start) - 1);
    const int lastLine = lineFromChar(end);
    const bool regionAtEnd = lastLine + 1 >= lineCount();
    const Pos regionEndOld = regionAtEnd ? oldLength : lineStart(lastLine + 1);

    const std::uint16_t style = styleId(defaultStyle());
    m_bytes.replace(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start),
                    bytes.size(), [&](std::size_t i) { return bytes[i]; });
    m_styles.replace(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start),
                     bytes.size(), [&](std::size_t) { return style; });

    const Pos delta = static_cast<Pos>(bytes.size()) - (end - start);
    const Pos newLength = textLength();
    const Pos regionEndNew = regionEndOld + delta;

    // Rescan the touched lines; the line start that ends the region is stable.
    std::vector<Pos> starts;
    for (Pos i = lineStart(firstLine); i < regionEndNew; ++i) {
        const char c = byteAt(i);
        Pos next = -1;
        if (c == '\r') {
            if (i + 1 < newLength && byteAt(i + 1) == '\n')
                ++i;
            next = i + 1;
        } else if (c == '\n') {
            next = i + 1;
        }
        if (next >= 0 && (next < regionEndNew || regionAtEnd))
            starts.push_back(next);
    }
    const auto first = m_lineStarts.begin() + firstLine + 1;
    const auto last = m_lineStarts.begin() + lastLine + 1;
    if (delta != 0)
        for (auto it = last; it != m_lineStarts.end(); ++it)
            *it += delta;
    if (static_cast<std::ptrdiff_t>(starts.size()) == last - first) {
        // The common case (typing, case switching): as many lines as before.
        std::copy(starts.begin(), starts.end(), first);
    } else {
        const auto at = m_lineStarts.erase(first, last);
        m_lineStarts.insert(at, starts.begin(), starts.end());
    }
}

void MemoryTextControl::storageSetFormat(Pos start, Pos end, const CharFormat& format) {
    std::uint16_t fromId = 0xFFFF;
    std::uint16_t toId = 0;
    for (Pos i = start; i < end; ++i) {
        std::uint16_t& id = m_styles.ref(static_cast<std::size_t>(i));
        if (id != fromId) {
            fromId = id;
            toId = styleId(applyFormat(m_palette[id], format));
        }
        id = toId;
    }
}

CharFormat MemoryTextControl::charFormat(Pos start, Pos end) const {
    start = std::clamp<Pos>(start, 0, textLength());
    end = std::clamp<Pos>(end, start, textLength());
    CharFormat out;
    out.mask =
        CFM_COLOR | CFM_BOLD | CFM_ITALIC | CFM_PROTECTED | CFM_FACE | CFM_SIZE | CFM_CHARSET;
    out.face = m_default.face;
    out.heightTwips = m_default.heightTwips;
    out.charSet = m_default.charSet;

    CharStyle first = defaultStyle();
    if (start < end)
        first = styleAt(start);
    else if (start > 0)
        first = styleAt(start - 1);
    out.colour = first.colour;
    out.effects = first.effects;

    std::uint16_t lastId = start < end ? m_styles.at(static_cast<std::size_t>(start)) : 0;
    for (Pos i = start + 1; i < end; ++i) {
        const std::uint16_t id = m_styles.at(static_cast<std::size_t>(i));
        if (id == lastId)
            continue;
        lastId = id;
        const CharStyle& style = m_palette[id];
        if (style.colour != first.colour)
            out.mask &= ~CFM_COLOR;
        for (std::uint32_t bit : {CFE_BOLD, CFE_ITALIC, CFE_PROTECTED})
            if ((style.effects & bit) != (first.effects & bit))
                out.mask &= ~bit;
    }
    return out;
}

} // namespace velkor
