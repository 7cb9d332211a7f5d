// Scanner: cuts a byte buffer of editor text (GB2312/GBK, CR LF breaks) into
// the tokens the colouring engine formats: words (classified through the
// vocabulary), numbers, strings, comments and operator runs. Separators are
// skipped. Offsets are relative to the buffer; the byte before the buffer is
// never looked at, so a word at offset 0 is never taken for %OUT.
#pragma once

#include "editor/lexer/vocabulary.h"

#include <cstddef>
#include <string_view>

namespace velkor {

struct Token {
    TokenKind kind = kNoToken;
    std::size_t begin = 0;
    std::size_t end = 0; // one past the last byte
    bool word = false;   // cut by the word rule (an operator word, not a run)

    friend bool operator==(const Token&, const Token&) = default;
};

class Scanner {
public:
    explicit Scanner(std::string_view text) : m_text(text) {}

    // Cuts the next token after any separators; false when only separators
    // (or nothing) remain.
    bool next(Token& token);

private:
    std::string_view m_text;
    std::size_t m_pos = 0;
};

} // namespace velkor
