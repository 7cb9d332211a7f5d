// The assembler's messages as line marks.
#include "editor/source_marks.h"

#include <cctype>
#include <filesystem>

namespace velkor {

namespace {

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

// "NAME(LINE): error A2008: text" split at "(LINE): "; NAME may be empty.
struct Located {
    std::string file;
    int line = 0;
    std::string_view rest; // after "): "
};

std::optional<Located> splitLocation(std::string_view text) {
    const std::size_t close = text.find("): ");
    if (close == std::string_view::npos)
        return std::nullopt;
    const std::size_t open = text.rfind('(', close);
    if (open == std::string_view::npos || open + 1 == close)
        return std::nullopt;
    int line = 0;
    for (std::size_t i = open + 1; i < close; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i])) || line > 1000000)
            return std::nullopt;
        line = line * 10 + (text[i] - '0');
    }
    if (line < 1)
        return std::nullopt;
    return Located{std::string(trimmed(text.substr(0, open))), line - 1, text.substr(close + 3)};
}

std::optional<MarkSeverity> severityOf(std::string_view message) {
    if (startsWith(message, "warning "))
        return MarkSeverity::Warning;
    if (startsWith(message, "error ") || startsWith(message, "fatal error "))
        return MarkSeverity::Error;
    return std::nullopt;
}

std::filesystem::path comparable(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
    return error ? path.lexically_normal() : resolved;
}

} // namespace

std::vector<SourceMark> MarksFromOutput(const std::vector<OutputLine>& rows) {
    std::vector<SourceMark> marks;
    for (std::size_t row = 0; row < rows.size(); ++row) {
        const OutputLine& r = rows[row];
        // A location in the first column belongs to the assembled source; a
        // message about another file stays whole in the second.
        const bool inSource = !r.column0.empty();
        const std::string text = inSource ? r.column0 + r.column1 : r.column1;
        const std::optional<Located> located = splitLocation(text);
        if (!located || (inSource && !located->file.empty()) ||
            (!inSource && located->file.empty()))
            continue;
        const std::string_view message = trimmed(located->rest);
        const std::optional<MarkSeverity> severity = severityOf(message);
        if (!severity)
            continue;
        marks.push_back(
            {located->file, located->line, *severity, std::string(message), static_cast<int>(row)});
    }
    return marks;
}

bool MarkBelongsTo(const SourceMark& mark, bool assembledDocument, const std::string& documentPath,
                   const std::string& workingFolder) {
    if (mark.file.empty())
        return assembledDocument;
    if (documentPath.empty())
        return false;
    std::filesystem::path named(mark.file);
    if (named.is_relative())
        named = std::filesystem::path(workingFolder) / named;
    return comparable(named) == comparable(documentPath);
}

void SourceMarkList::reset(std::vector<SourceMark> marks) {
    m_marks = std::move(marks);
    m_current = -1;
}

std::optional<int> SourceMarkList::next() {
    if (m_marks.empty())
        return std::nullopt;
    m_current = (m_current + 1) % static_cast<int>(m_marks.size());
    return m_current;
}

std::optional<int> SourceMarkList::previous() {
    if (m_marks.empty())
        return std::nullopt;
    const int count = static_cast<int>(m_marks.size());
    m_current = m_current <= 0 ? count - 1 : m_current - 1;
    return m_current;
}

std::optional<int> SourceMarkList::rowChosen(int outputRow) {
    for (std::size_t i = 0; i < m_marks.size(); ++i)
        if (m_marks[i].outputRow == outputRow) {
            m_current = static_cast<int>(i);
            return m_current;
        }
    return std::nullopt;
}

} // namespace velkor
