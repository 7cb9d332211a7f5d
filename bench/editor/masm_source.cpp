// A deterministic MASM source generator built from line templates; "{N}" in a
// template becomes a running number, listed words are spelled in upper case and
// lowered on request.
#include "masm_source.h"

#include "editor/lexer/scanner.h"

#include <array>
#include <random>
#include <string_view>

namespace velkor::bench {

namespace {

// Instruction lines of a procedure body; "\t" as students align them.
constexpr std::array<std::string_view, 24> kBodyLines = {
    "\tMOV\tAX, DATA_SEG",
    "\tMOV\tDS, AX",
    "\tLEA\tDX, msg{N}\t\t; \xC8\xA1\xCF\xFB\xCF\xA2\xB5\xD8\xD6\xB7",
    "\tMOV\tAH, 9",
    "\tINT\t21H",
    "\tMOV\tCX, WORD PTR [BX+SI+4]\t; load the count",
    "\tXOR\tDI, DI",
    "\tCMP\tAL, '0'",
    "\tJB\tnot_digit{N}",
    "\tSUB\tAL, 30H",
    "\tSHL\tBX, 1",
    "\tADD\tAX, 10110B",
    "\tMOV\tBYTE PTR buf{N}[DI], AL",
    "\tINC\tDI",
    "\tLOOP\tnext{N}",
    "\tPUSH\tBP",
    "\tMOV\tBP, SP",
    "\tMOV\tAX, [BP+4]\t; \xB2\xCE\xCA\xFD",
    "\tPOP\tBP",
    "\tTEST\tAL, 80H",
    "\tJNZ\tdone{N}",
    "\tMOV\tES:[DI], AX",
    "\tCALL\tprint_line",
    "\tAND\tAX, 0FFF0H",
};

constexpr std::array<std::string_view, 6> kDataLines = {
    "msg{N}\tDB\t'Hello, world!', 0DH, 0AH, '$'",
    "buf{N}\tDB\t80 DUP(?)",
    "count{N}\tDW\t0FFH\t\t; \xBC\xC6\xCA\xFD\xC6\xF7",
    "table{N}\tDW\t1, 2, 4, 8, 16, 32",
    "prompt{N}\tDB\t\"Input a number: $\"",
    "limit{N}\tEQU\t100",
};

void appendLine(std::string& out, std::string_view line, unsigned number) {
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line.substr(i, 3) == "{N}") {
            out += std::to_string(number);
            i += 2;
        } else {
            out += line[i];
        }
    }
    out += "\r\n";
}

std::string lowerListedWords(const std::string& text) {
    std::string out = text;
    Scanner scanner(text);
    Token token;
    while (scanner.next(token)) {
        if (!token.word || token.kind == kPlainWordToken)
            continue;
        for (std::size_t i = token.begin; i < token.end; ++i)
            if (out[i] >= 'A' && out[i] <= 'Z')
                out[i] = static_cast<char>(out[i] + 32);
    }
    return out;
}

} // namespace

std::string GenerateMasmSource(std::size_t approximateBytes, bool upperCaseWords, unsigned seed) {
    std::mt19937 random(seed);
    std::string out;
    out.reserve(approximateBytes + 4096);
    appendLine(out, "; \xCA\xBE\xC0\xFD\xB3\xCC\xD0\xF2 generated teaching program", 0);
    appendLine(out, "STACK_SEG\tSEGMENT\tSTACK", 0);
    appendLine(out, "\tDW\t256 DUP(?)", 0);
    appendLine(out, "STACK_SEG\tENDS", 0);
    for (unsigned unit = 1; out.size() < approximateBytes; ++unit) {
        appendLine(out, "DATA_SEG\tSEGMENT", unit);
        for (int i = 0; i < 4; ++i)
            appendLine(out, kDataLines[random() % kDataLines.size()], unit);
        appendLine(out, "DATA_SEG\tENDS", unit);
        appendLine(out, "", unit);
        appendLine(out, "CODE_SEG\tSEGMENT", unit);
        appendLine(out, "\tASSUME\tCS:CODE_SEG, DS:DATA_SEG, SS:STACK_SEG", unit);
        appendLine(out, "proc{N}\tPROC\tNEAR", unit);
        const int bodyLines = 12 + static_cast<int>(random() % 16);
        for (int i = 0; i < bodyLines; ++i) {
            if (i == bodyLines / 2)
                appendLine(out, "next{N}:", unit);
            appendLine(out, kBodyLines[random() % kBodyLines.size()], unit);
        }
        appendLine(out, "done{N}:\tRET", unit);
        appendLine(out, "proc{N}\tENDP", unit);
        appendLine(out, "CODE_SEG\tENDS", unit);
        appendLine(out, "", unit);
    }
    appendLine(out, "\tEND\tproc1", 0);
    return upperCaseWords ? out : lowerListedWords(out);
}

} // namespace velkor::bench
