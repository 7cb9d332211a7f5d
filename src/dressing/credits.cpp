// Credits markup, styles and the scroller's line bookkeeping.
#include "dressing/credits.h"

#include <algorithm>

namespace velkor {

std::vector<std::string> SplitCredits(std::string_view text, char separator) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            return lines;
        }
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
}

CreditLine ParseCreditLine(std::string_view line) {
    if (line.empty())
        return {CreditKind::Plain, {}};
    const auto withoutLast = std::string(line.substr(0, line.size() - 1));
    switch (line.back()) {
    case '\t':
        return {CreditKind::Heading, withoutLast};
    case '\n':
        return {CreditKind::Subheading, withoutLast};
    case '\r':
        return {CreditKind::Accent, withoutLast};
    case '^':
        return {CreditKind::Picture, withoutLast};
    default:
        return {CreditKind::Plain, std::string(line)};
    }
}

CreditStyle StyleOf(CreditKind kind) {
    switch (kind) {
    case CreditKind::Heading:
        return {"Impact", 40, true, 0x00FF00};
    case CreditKind::Subheading:
        return {"楷体_GB2312", 20, true, 0x00FFFF};
    case CreditKind::Accent:
        return {"Arial", 20, true, 0xFFFF00};
    case CreditKind::Picture:
        return {"", 0, false, 0};
    case CreditKind::Plain:
        break;
    }
    return {"Arial", 15, false, 0xFFFFFF};
}

CreditsTicker::CreditsTicker(std::vector<std::string> lines) : m_lines(std::move(lines)) {}

bool CreditsTicker::Tick() {
    bool started = false;
    if (!m_pictureInProgress && !m_lines.empty()) {
        const int was = m_counter++;
        if (was % std::max(m_lineHeight, 1) == 0) {
            m_counter = 1;
            const bool firstPassBefore = m_firstPass;
            const CreditLine line = ParseCreditLine(m_lines[m_next]);
            // An empty line keeps the kind (and so the style) of the line before.
            if (m_lines[m_next].empty() && m_current.kind != CreditKind::Picture)
                m_current = {m_current.kind, {}};
            else
                m_current = line;
            if (++m_next == m_lines.size()) {
                m_firstPass = false;
                m_next = 0;
            }
            m_scrolledRows = 0;
            m_measureCurrent = firstPassBefore;
            started = true;
        }
    }
    ++m_scrolledRows;
    return started;
}

void CreditsTicker::Restart() {
    m_next = 0;
    m_counter = 1;
    m_scrolledRows = 0;
    m_pictureInProgress = false;
}

void CreditsTicker::EndPicture() {
    m_pictureInProgress = false;
    m_scrolledRows = 0;
    m_current = {CreditKind::Plain, {}};
    m_counter = 1;
}

void CreditsTicker::Measure(int width, int clientWidth) {
    if (m_measureCurrent)
        m_columnWidth = std::min(std::max(m_columnWidth, width), clientWidth);
}

std::string ProgramCredits() {
    return "BITMAP1^|"
           "Velkor\t|"
           "汇编语言集成开发环境\n|"
           "为汇编语言课程而作|"
           "|"
           "编辑与着色\n|"
           "自动分栏排版|"
           "语法着色与大小写切换|"
           "代码定位与程序向导|"
           "|"
           "工具链\n|"
           "mk  汇编器|"
           "on  连接器|"
           "debug  调试器|"
           "|"
           "使用的程序库\n|"
           "Qt  QScintilla\r|"
           "|"
           "感谢所有的老师和同学\n|"
           "|"
           "Thank you!\t|||"; // three empty lines before the text starts over
}

} // namespace velkor
