// MemoryTextControl: the TextControl over bytes held in memory, for the core's
// logic and its tests. Text and per-character styles live in gap buffers; line
// starts are kept in a sorted vector that each edit updates locally, so line
// look-ups are binary searches.
#pragma once

#include "editor/gap_buffer.h"
#include "editor/text_control.h"

#include <cstdint>
#include <vector>

namespace velkor {

class MemoryTextControl final : public TextControl {
public:
    MemoryTextControl();
    explicit MemoryTextControl(std::string_view initialText);

    Pos textLength() const override { return static_cast<Pos>(m_bytes.size()); }
    std::string textRange(Pos start, Pos end) const override;
    int lineCount() const override { return static_cast<int>(m_lineStarts.size()); }
    int lineFromChar(Pos pos) const override;
    int firstVisibleLine() const override { return m_firstVisibleLine; }
    void setFirstVisibleLine(int line) { m_firstVisibleLine = line; }

    CharRange selection() const override { return m_selection; }
    void hideSelection(bool hide) override { m_selectionHidden = hide; }
    bool selectionHidden() const { return m_selectionHidden; }
    void lockUpdates(bool locked) override { m_locked = locked; }
    bool updatesLocked() const { return m_locked; }

    CharFormat charFormat(Pos start, Pos end) const override;
    void setDefaultCharFormat(const CharFormat& format) override { m_default = format; }
    CharFormat defaultCharFormat() const override { return m_default; }

    // The style of one character, for tests and checks.
    CharStyle styleAt(Pos pos) const {
        return m_palette[m_styles.at(static_cast<std::size_t>(pos))];
    }

protected:
    char byteAt(Pos pos) const override { return m_bytes.at(static_cast<std::size_t>(pos)); }
    Pos lineStart(int line) const override { return m_lineStarts[static_cast<std::size_t>(line)]; }
    void storageReplace(Pos start, Pos end, std::string_view bytes) override;
    void storageSetFormat(Pos start, Pos end, const CharFormat& format) override;
    void storageSetSelection(Pos start, Pos end) override { m_selection = {start, end}; }

private:
    std::uint16_t styleId(const CharStyle& style);
    CharStyle defaultStyle() const;

    GapBuffer<char> m_bytes;
    GapBuffer<std::uint16_t> m_styles;
    std::vector<CharStyle> m_palette;
    std::vector<Pos> m_lineStarts{0};
    CharRange m_selection;
    CharFormat m_default;
    int m_firstVisibleLine = 0;
    bool m_selectionHidden = false;
    bool m_locked = false;
};

} // namespace velkor
