// Skeleton text: segment blocks laid out in the two columns, comment lines
// only when asked for. Chinese literals are converted to GBK once, here.
#include "wizard/skeleton.h"

#include "base/gbk.h"

namespace velkor {

namespace {

const std::string kCrLf = "\r\n";
const std::string kStar = ";" + std::string(54, '*') + kCrLf;
const std::string kDash = ";" + std::string(54, '-') + kCrLf;

// Widths are counted in GBK bytes, so a two-byte Chinese character in a segment name takes two
// columns of padding.
int byteLength(const std::string& gbk) {
    return static_cast<int>(gbk.size());
}

// "NAME<pad>KEYWORD<pad>OPERAND" without the line end, for the fixed lines that
// do not go through FormatLine.
std::string columns(const std::string& label, const std::string& operation,
                    const std::string& operand, ColumnWidths widths) {
    // The operand starts at byte a1+a2. With 14 and 10, "MAIN" gets 10 blanks, "PROC" gets 6, and
    // "FAR" begins at byte 24.
    return label + PadSpaces(widths.a1 - byteLength(label)) + operation +
           PadSpaces(widths.a2 - byteLength(operation)) + operand;
}

// Without comments this is empty and the block starts with its SEGMENT line; with comments the
// title line sits between two star rules.
std::string segmentTitle(bool comments, const char* utf8Title) {
    if (!comments)
        return {};
    return kStar + utf8ToGbk(utf8Title) + kCrLf + kStar;
}

} // namespace

std::string PadSpaces(int n) {
    return n < 0 ? std::string(" ") : std::string(std::size_t(n), ' ');
}

std::string FormatLine(const std::string& label, const std::string& operation,
                       const std::string& operand, ColumnWidths widths) {
    // With no operation only the label is kept, and any operand is dropped; this is how "START:"
    // stands alone on its line.
    if (operation.empty())
        return label + kCrLf;
    return columns(label, operation, operand, widths) + kCrLf;
}

std::string BuildSkeletonText(const WizardChoices& choices, int a1, int a2) {
    const ColumnWidths widths{a1, a2};
    const bool comments = choices.comments == 1;
    const std::string code = utf8ToGbk(choices.codeName);
    const std::string data = utf8ToGbk(choices.dataName);
    const std::string stack = utf8ToGbk(choices.stackName);
    const auto ends = [&](const std::string& name) {
        return name + PadSpaces(a1 - byteLength(name)) + "ENDS" + kCrLf;
    };
    // Instruction lines have an empty label, so each operation starts at byte a1.
    const auto line = [&](const std::string& operation, const std::string& operand) {
        return FormatLine("", operation, operand, widths);
    };
    std::string text;

    if (choices.stackSegment == 1) {
        text += segmentTitle(comments, ";* 堆栈段 ");
        text += columns(stack, "SEGMENT", "STACK", widths) + kCrLf;
        text += columns("    STACK_BUF", "DW", "120 DUP(?)", widths) + kCrLf;
        text += columns("    TOP", "EQU", "$-STACK_BUF", widths) + kCrLf;
        text += ends(stack);
    }

    if (choices.dataSegment == 1) {
        text += segmentTitle(comments, ";* 数据段 ");
        text += columns(data, "SEGMENT", "PARA", widths) + kCrLf;
        if (comments)
            text += kDash + utf8ToGbk("; TODO: 数据的定义及存储器的分配") + kCrLf + kDash;
        text += kCrLf;
        text += ends(data);
    }

    // Without a code segment the text stops after the stack and data blocks, with no MAIN
    // procedure and no END line.
    if (choices.codeSegment != 1)
        return text;

    // The code segment names the stack and data segments even when they were
    // not generated: the student adds them later under those names.
    text += segmentTitle(comments, ";* 代码段 ");
    text += columns(code, "SEGMENT", "PARA", widths) + kCrLf;
    text += kDash;
    text += columns("MAIN", "PROC", "FAR", widths) + kCrLf;
    // The 6 is the length of "ASSUME", so its operand lands in the common operand column; the line
    // is built by hand because the operand joins segment names.
    text += PadSpaces(a1) + "ASSUME" + PadSpaces(a2 - 6) + "CS:" + code + ",DS:" + data + kCrLf;
    text += PadSpaces(a1) + "ASSUME" + PadSpaces(a2 - 6) + "SS:" + stack + kCrLf;
    text += FormatLine("START:", "", "", widths);
    const bool classicReturn = choices.returnMethod == 1;
    // On entry DS holds the program segment prefix. Pushing DS and a zero word lets the far RET at
    // the end jump to offset 0 of that prefix.
    if (classicReturn) {
        text += line("PUSH", "DS");
        text += line("XOR", "AX,AX");
        text += line("PUSH", "AX");
    }
    text += line("MOV", "AX," + stack);
    text += line("MOV", "SS,AX");
    text += line("MOV", "SP,TOP");
    text += line("MOV", "AX," + data);
    text += line("MOV", "DS,AX");
    if (comments)
        text += kDash + utf8ToGbk("; TODO: 从这里开始您的代码") + kCrLf + kDash;
    text += kCrLf;
    if (classicReturn) {
        text += line("RET", "");
    } else if (choices.returnMethod == 0) {
        text += line("MOV", "AX,4C00H");
        text += line("INT", "21H");
    }
    text += FormatLine("MAIN", "ENDP", "", widths);
    text += kDash;
    text += ends(code);
    if (comments)
        text += kStar;
    // This line is built without FormatLine so that, with comments, the end note joins the same
    // line before CR LF; 3 is the length of "END".
    text += PadSpaces(a1) + "END" + PadSpaces(a2 - 3) + "START";
    if (comments)
        text += "    " + utf8ToGbk(";程序结束") + kCrLf + kCrLf;
    else
        text += kCrLf;
    return text;
}

} // namespace velkor
