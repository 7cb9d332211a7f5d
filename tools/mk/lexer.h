// Splits one source line into tokens: names, numbers (with radix suffixes and the current
// .RADIX), quoted strings with doubled quotes, real numbers, and operator characters. The
// comment after ';' is dropped. Bytes >= 0x80 are opaque inside strings and comments and an
// error elsewhere. Tokens refer into the line's text, which must outlive them.
#pragma once

#include "text/text.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velkor::mk {

using text::ascii_upper;
using text::to_upper;

// std::isspace and std::isalnum of the "C" locale, inline (they are asked of every line).
constexpr bool ascii_space(char c) {
    constexpr uint64_t kSpaces = uint64_t{1} << ' ' | uint64_t{1} << '\t' | uint64_t{1} << '\n' |
                                 uint64_t{1} << '\v' | uint64_t{1} << '\f' | uint64_t{1} << '\r';
    const auto u = static_cast<unsigned char>(c);
    return u <= ' ' && (kSpaces >> u & 1) != 0;
}
constexpr bool ascii_alnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// text without its leading blanks.
constexpr std::string_view skip_blanks(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size() && ascii_space(text[start]))
        ++start;
    return text.substr(start);
}

// ascii_upper of every byte, looked up: equals_upper is asked of nearly every token, often
// several times.
inline constexpr auto kAsciiUpper = [] {
    std::array<char, 256> upper{};
    for (std::size_t c = 0; c < upper.size(); ++c)
        upper[c] = ascii_upper(static_cast<char>(c));
    return upper;
}();

inline bool equals_upper(std::string_view text, std::string_view upper_word) {
    if (text.size() != upper_word.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (kAsciiUpper[static_cast<unsigned char>(text[i])] != upper_word[i])
            return false;
    return true;
}

enum class TokenKind : uint8_t {
    End,
    Name,     // identifier, also '$', '?', and ".RADIX"-like directive words
    Number,   // value holds the number
    Real,     // real holds the number
    String,   // text holds the contents without quotes; doubled quotes still doubled
    Operator, // one character: + - * / ( ) [ ] , : . < > = % & ! |
    Invalid,  // a character that begins nothing: reported as a syntax error
};

struct Token {
    TokenKind kind = TokenKind::End;
    char quote = 0;          // String: the quote character
    bool bad_number = false; // Number with a digit outside its radix, or overflow
    std::string_view text;
    int64_t value = 0;
    double real = 0;

    bool is(char op) const {
        return kind == TokenKind::Operator && text.size() == 1 && text[0] == op;
    }
    // Case-insensitive comparison of a Name token with an upper-case word.
    bool is_word(std::string_view upper_word) const {
        return kind == TokenKind::Name && equals_upper(text, upper_word);
    }
};

// Tokenizes line into tokens (cleared first); the last token is always End. Returns the
// position where the comment begins (or line.size()).
void tokenize(std::string_view line, int radix, std::vector<Token>& tokens);

// The string's bytes with doubled quotes made single.
std::string unquote(const Token& string_token);

// Splits tokens at top-level commas (outside (), [], <>).
std::vector<std::span<const Token>> split_commas(std::span<const Token> t);
void split_commas(std::span<const Token> t, std::vector<std::span<const Token>>& parts);

// Whether a statement's tokens have run out (the End token or nothing).
inline bool is_end(std::span<const Token> t) {
    return t.empty() || t[0].kind == TokenKind::End;
}

// The line's text from the first token to the last (End tokens ignored), quotes included.
std::string source_text(std::span<const Token> tokens);

} // namespace velkor::mk
