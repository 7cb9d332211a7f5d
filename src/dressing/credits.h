// The About box's credits: the markup of the credit text ('|' between lines,
// the last character of a line choosing its style or making it a picture
// line), the styles, and the scroller's per-tick line bookkeeping (which line
// is current, when the next one starts, how far it has risen, and the column
// width measured during the first pass). Drawing is left to the widget.
#pragma once

#include "editor/char_format.h"

#include <string>
#include <string_view>
#include <vector>

namespace velkor {

// Splits at every separator: "a||b|" gives "a", "", "b", "".
std::vector<std::string> SplitCredits(std::string_view text, char separator = '|');

enum class CreditKind { Heading, Subheading, Accent, Picture, Plain };

struct CreditStyle {
    const char* face = "";
    int pixelHeight = 0;
    bool bold = false;
    ColourRef colour = 0;
};

struct CreditLine {
    CreditKind kind = CreditKind::Plain;
    std::string text; // without its markup character; a picture's name
};

// '\t' heading, '\n' subheading, '\r' accent, '^' picture, else plain (whole line).
CreditLine ParseCreditLine(std::string_view line);
CreditStyle StyleOf(CreditKind kind);

// The speed table: milliseconds per tick at index 0, 1, 2.
inline constexpr int kCreditSpeeds[] = {70, 40, 10};

class CreditsTicker {
public:
    explicit CreditsTicker(std::vector<std::string> lines);

    bool empty() const { return m_lines.empty(); }
    // Back to the first line, dropping a picture in progress.
    void Restart();

    // The line advance of one tick (skipped while a picture rises): true when
    // a line started with this tick. Then the scrolled rows count the tick.
    bool Tick();

    // The line now rising: its style and text (an empty line keeps the style
    // of the line before it).
    const CreditLine& current() const { return m_current; }
    int scrolledRows() const { return m_scrolledRows; }
    // Widths are measured while this is set: during the first pass.
    bool measuring() const { return m_measureCurrent; }

    // A text line tells its height when it is drawn, a picture its own.
    void SetLineHeight(int height) { m_lineHeight = height; }
    int lineHeight() const { return m_lineHeight; }
    void StartPicture() { m_pictureInProgress = true; }
    bool pictureInProgress() const { return m_pictureInProgress; }
    // A picture that has risen completely: the next line starts after as
    // many ticks as the last text line's height.
    void EndPicture();

    // The widest line or picture so far, never wider than the client.
    void Measure(int width, int clientWidth);
    int columnWidth() const { return m_columnWidth; }

private:
    std::vector<std::string> m_lines;
    std::size_t m_next = 0;
    int m_counter = 1;
    int m_lineHeight = 15;
    int m_scrolledRows = 0;
    bool m_firstPass = true;
    bool m_measureCurrent = false;
    bool m_pictureInProgress = false;
    int m_columnWidth = 0;
    CreditLine m_current;
};

// The program's own credit text in this markup.
std::string ProgramCredits();

} // namespace velkor
