// The skeleton generator's text: the choices a finished program wizard hands
// over, and the pure functions that lay a new DOS program out in the label,
// operation and operand columns. The result is the file's bytes: GBK text with
// CR LF line ends; names arrive as UTF-8 and are measured in GBK bytes.
#pragma once

#include <string>

namespace velkor {

struct WizardChoices {
    std::string directory; // ends in the path separator
    std::string fileName;  // with the ".Asm" rule applied
    int codeSegment = 1;
    int dataSegment = 1;
    int stackSegment = 1;
    int comments = 1;
    std::string codeName = "CODE_SEG";
    std::string dataName = "DATA_SEG";
    std::string stackName = "STACK_SEG";
    int returnMethod = 0; // 0: INT 21H, 1: RET

    std::string path() const { return directory + fileName; }
};

// n blanks; one blank for a negative n, so that a name that fills or overflows
// its column is still followed by a blank.
std::string PadSpaces(int n);

// The two column widths (label column, operation column) of the settings.
struct ColumnWidths {
    int a1 = 14;
    int a2 = 10;
};

// One line with CR LF: the label alone when the operation is empty, else label,
// operation and operand in their columns (the blanks after the operation stay
// when the operand is empty). Arguments are GBK bytes.
std::string FormatLine(const std::string& label, const std::string& operation,
                       const std::string& operand, ColumnWidths widths);

// The whole file: stack, data and code segments as chosen, GBK bytes, CR LF.
std::string BuildSkeletonText(const WizardChoices& choices, int a1, int a2);

} // namespace velkor
