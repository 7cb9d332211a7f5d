// Shallow definition scan over the editor text.
#include "editor/symbol_scan.h"

#include "editor/text_control.h"

#include <array>
#include <cctype>

namespace velkor {

namespace {

// Blank, tab, CR and LF are the only separators, so punctuation stays inside a word: in "x,y dw 1"
// the first word is "x,y".
bool isSeparator(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

} // namespace

// Each call of nextWord skips separators and then takes the following run of non-separators. For
// any n other than 1 it runs a second time from where the first word ended. Example: "  foo  dw 5"
// gives "foo" for n == 1 and "dw" for n == 2. An empty or all-blank line gives empty strings.
std::string GetWord(std::string_view line, int n) {
    std::size_t i = 0;
    auto nextWord = [&]() {
        while (i < line.size() && isSeparator(line[i]))
            ++i;
        const std::size_t start = i;
        while (i < line.size() && !isSeparator(line[i]))
            ++i;
        return std::string(line.substr(start, i - start));
    };
    std::string word = nextWord();
    return n == 1 ? word : nextWord();
}

bool DefinitionFromKeyword(std::string_view keyword, const std::string& name, Symbol& out) {
    // The index in this table is the stored variable type, so the order must match VT_DB to VT_EQU
    // (0 to 5). "DW" lowercases to "dw" at index 1, which is VT_DW.
    static constexpr std::array<const char*, 6> kVariableWords = {"db", "dw", "dd",
                                                                  "dq", "dt", "equ"};
    const std::string word = lower(keyword);
    if (word == "proc") {
        out = {SK_PROCEDURE, name, 0};
        return true;
    }
    for (std::size_t type = 0; type < kVariableWords.size(); ++type) {
        if (word == kVariableWords[type]) {
            out = {SK_VARIABLE, name, static_cast<int>(type)};
            return true;
        }
    }
    return false;
}

bool ScanLine(std::string_view line, Symbol& out) {
    const std::string first = GetWord(line, 1);
    // A first word ending in a colon is a label, whatever follows it. The colon stays in the name:
    // "start: mov ax,1" yields the label "start:".
    if (!first.empty() && first.back() == ':') {
        out = {SK_LABEL, first, 0};
        return true;
    }
    const std::string second = GetWord(line, 2);
    // Otherwise the first word is the name and the second the keyword: "msg db 'hi'" makes the
    // variable "msg" of type 0. A line holding a single word defines nothing.
    return !second.empty() && DefinitionFromKeyword(second, first, out);
}

std::vector<Symbol> ScanSymbols(const TextControl& control) {
    // Every line is scanned, the last one too: a definition on a last line
    // without a line break is still a definition.
    std::vector<Symbol> symbols;
    const int lines = control.lineCount();
    for (int i = 0; i < lines; ++i) {
        const Pos start = control.lineIndex(i);
        const std::string text = control.textRange(start, start + control.lineLength(start));
        Symbol symbol;
        if (ScanLine(text, symbol))
            symbols.push_back(std::move(symbol));
    }
    return symbols;
}

} // namespace velkor
