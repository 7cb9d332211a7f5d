// Source marks: the assembler's messages as marks on the lines they name. The
// rows of the Output window after an assembly give the messages; each belongs
// to the assembled source or to a file it includes; F4 and Shift+F4 walk them
// in the order the assembler reported them. The editor view shows the marks
// (margin symbol, wavy underline, the message under the line) and keeps them
// on their lines while the text is edited; the next assembly replaces them.
#pragma once

#include "base/output_model.h"

#include <optional>
#include <string>
#include <vector>

namespace velkor {

enum class MarkSeverity { Error, Warning };

struct SourceMark {
    std::string file; // empty: the assembled source; else the file as the message names it
    int line = 0;     // 0-based
    MarkSeverity severity = MarkSeverity::Error;
    std::string message; // "error A2008: syntax error"
    int outputRow = -1;  // the Output row that reported it
    friend bool operator==(const SourceMark&, const SourceMark&) = default;
};

// The messages among an assembly's Output rows that name a line, in row order:
// rows located in the assembled source ("(12): error A2008:" + text) and rows
// that name another file ("io.inc(3): warning A4001: text").
std::vector<SourceMark> MarksFromOutput(const std::vector<OutputLine>& rows);

// Whether a mark belongs to a document: the assembled source's marks to the
// assembled document, another file's marks to the document of that path (the
// assembler names files relative to the working folder).
bool MarkBelongsTo(const SourceMark& mark, bool assembledDocument, const std::string& documentPath,
                   const std::string& workingFolder);

// The messages of the latest assembly and which of them is current.
class SourceMarkList {
public:
    void reset(std::vector<SourceMark> marks);
    const std::vector<SourceMark>& marks() const { return m_marks; }

    // F4 and Shift+F4: the index of the next or previous message after the
    // current one, round the ends; nothing when there are none.
    std::optional<int> next();
    std::optional<int> previous();
    // A chosen Output row makes its message current; its index, if it has one.
    std::optional<int> rowChosen(int outputRow);

private:
    std::vector<SourceMark> m_marks;
    int m_current = -1;
};

} // namespace velkor
