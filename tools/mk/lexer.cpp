// Line tokenizer for the MASM dialect.
#include "mk/lexer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

namespace velkor::mk {

namespace {

// Character classes, one table look-up per character: the tokenizer sees every byte of the
// source twice (once a pass).
enum CharClass : uint8_t {
    // Bit flags rather than exclusive values, so one character can hold several classes: each
    // letter carries both kNameStart and kAlpha.
    kBlank = 1,
    kNameStart = 2,
    kDigit = 4,
    kAlpha = 8,
    kOperator = 16,
};
// Built at compile time; any byte not listed below, including every byte from 0x80 up, keeps class
// 0 and so starts no token.
constexpr auto kCharClasses = [] {
    std::array<uint8_t, 256> classes{};
    for (unsigned char c : std::string_view(" \t\f\v\r\n"))
        classes[c] |= kBlank;
    for (int c = 'a'; c <= 'z'; ++c) {
        classes[static_cast<std::size_t>(c)] |= kNameStart | kAlpha;
        classes[static_cast<std::size_t>(c - 'a' + 'A')] |= kNameStart | kAlpha;
    }
    // These start and continue names but are not kAlpha, so is_ascii_alnum rejects them and a
    // number token stops at them.
    for (unsigned char c : std::string_view("_@$?"))
        classes[c] |= kNameStart;
    for (int c = '0'; c <= '9'; ++c)
        classes[static_cast<std::size_t>(c)] |= kDigit;
    for (unsigned char c : std::string_view("+-*/()[],:.<>=%&!|"))
        classes[c] |= kOperator;
    return classes;
}();

// The cast to unsigned char keeps bytes with the high bit set from becoming negative indexes into
// the 256-entry table.
bool has_class(char c, unsigned mask) {
    return (kCharClasses[static_cast<unsigned char>(c)] & mask) != 0;
}
bool is_digit(char c) {
    return has_class(c, kDigit);
}
// Digits continue a name but are not kNameStart, so a token that begins with a digit is always
// scanned as a number.
bool is_name_char(char c) {
    return has_class(c, kNameStart | kDigit);
}
bool is_ascii_alnum(char c) {
    return has_class(c, kAlpha | kDigit);
}

// What a character between tokens starts. Blank and Comment come first, so that one compare
// tells them from the start of a token.
enum class Start : uint8_t { Blank, Comment, Name, Digit, Quote, Operator, Dot, Invalid };
// Derived from kCharClasses, then overridden below: '.' is an operator in the class table but gets
// its own Start so tokenize can tell a directive word from the dot operator.
constexpr auto kStarts = [] {
    std::array<Start, 256> starts{};
    starts.fill(Start::Invalid);
    for (std::size_t c = 0; c < starts.size(); ++c) {
        if (kCharClasses[c] & kBlank)
            starts[c] = Start::Blank;
        else if (kCharClasses[c] & kNameStart)
            starts[c] = Start::Name;
        else if (kCharClasses[c] & kDigit)
            starts[c] = Start::Digit;
        else if (kCharClasses[c] & kOperator)
            starts[c] = Start::Operator;
    }
    starts['\''] = Start::Quote;
    starts['"'] = Start::Quote;
    starts['.'] = Start::Dot; // an operator, or a directive word: .MODEL, .8086, .286P ...
    starts[';'] = Start::Comment;
    return starts;
}();

// A digit's value in any radix up to 36; 99 for a character that is no digit.
constexpr auto kDigitValues = [] {
    std::array<uint8_t, 256> values{};
    // 99 is above every radix up to 36, so parse_number's single test d >= base rejects both
    // non-digit characters and digits too large for the radix.
    values.fill(99);
    for (int c = '0'; c <= '9'; ++c)
        values[static_cast<std::size_t>(c)] = static_cast<uint8_t>(c - '0');
    for (int c = 'A'; c <= 'Z'; ++c) {
        values[static_cast<std::size_t>(c)] = static_cast<uint8_t>(c - 'A' + 10);
        values[static_cast<std::size_t>(c - 'A' + 'a')] = static_cast<uint8_t>(c - 'A' + 10);
    }
    return values;
}();

const char* skip_name_chars(const char* p, const char* end) {
    while (p < end && is_name_char(*p))
        ++p;
    return p;
}

// A trailing H, O or Q always picks the radix, but B and D only while they cannot be digits of the
// current radix: with radix 10, "101B" is binary 5; with radix 16, "1B" stays the hex number 27.
void parse_number(Token& t, int radix) {
    std::string_view s = t.text;
    char last = ascii_upper(s.back());
    int base = radix;
    std::string_view digits = s;
    if (last == 'H') {
        base = 16;
        digits.remove_suffix(1);
    } else if (last == 'O' || last == 'Q') {
        base = 8;
        digits.remove_suffix(1);
    } else if (last == 'B' && radix <= 11) {
        base = 2;
        digits.remove_suffix(1);
    } else if (last == 'D' && radix <= 13) {
        base = 10;
        digits.remove_suffix(1);
    }
    if (digits.empty()) {
        t.bad_number = true;
        return;
    }
    uint64_t v = 0;
    for (char c : digits) {
        const int d = kDigitValues[static_cast<unsigned char>(c)];
        // Refusing v above UINT64_MAX >> 8 before multiplying keeps v * base + d within 64 bits,
        // since base is at most 36: (2^56 - 1) * 36 + 35 < 2^64. Any digit string that reaches
        // that bound is marked bad.
        if (d >= base || v > (UINT64_MAX >> 8)) {
            t.bad_number = true;
            return;
        }
        v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    }
    t.value = static_cast<int64_t>(v);
}

// A real number: digits '.' digits [E [sign] digits]; p is at the '.'.
const char* scan_real_fraction(const char* p, const char* end) {
    ++p;
    while (p < end && is_digit(*p))
        ++p;
    // The exponent is taken only when a digit follows E and its optional sign; in "1.5E" the E is
    // left for the next token.
    if (p < end && (*p == 'E' || *p == 'e')) {
        const char* q = p + 1;
        if (q < end && (*q == '+' || *q == '-'))
            ++q;
        if (q < end && is_digit(*q)) {
            p = q;
            while (p < end && is_digit(*p))
                ++p;
        }
    }
    return p;
}

} // namespace

// Rebuilds the original text from the first token's start to the last token's end, which needs
// every token to be a view into one line buffer; trailing End tokens are dropped because their
// empty text marks only the line's end.
std::string source_text(std::span<const Token> tokens) {
    while (!tokens.empty() && tokens.back().kind == TokenKind::End)
        tokens = tokens.first(tokens.size() - 1);
    if (tokens.empty())
        return {};
    const char* begin = tokens.front().text.data();
    const char* end = tokens.back().text.data() + tokens.back().text.size();
    if (tokens.front().kind == TokenKind::String)
        --begin; // opening quote
    if (tokens.back().kind == TokenKind::String)
        ++end; // closing quote
    return std::string(begin, end);
}

void tokenize(std::string_view line, int radix, std::vector<Token>& tokens) {
    tokens.clear();
    // A fresh vector (a text equate is tokenized into one at every use) gets room for a
    // typical line at once rather than doubling from one token.
    if (tokens.capacity() == 0)
        tokens.reserve(16);
    const char* p = line.data();
    const char* const end = p + line.size();
    while (p < end) {
        Start kind = kStarts[static_cast<unsigned char>(*p)];
        // Blank and Comment are the two lowest enumerators, so this single compare separates them
        // from everything that starts a token; a ';' ends the line's tokens.
        if (kind <= Start::Comment) {
            if (kind == Start::Comment)
                break;
            ++p;
            continue;
        }
        const char* const start = p;
        // A directive word at the start of a statement: .MODEL, .8086, .286P ...
        if (kind == Start::Dot)
            kind = end - p >= 2 && is_ascii_alnum(p[1]) && (tokens.empty() || tokens.back().is(':'))
                       ? Start::Name
                       : Start::Operator;
        // Each branch below sets kind and text on the token just added; the reference is used only
        // before the next emplace_back.
        Token& t = tokens.emplace_back(); // built in place
        // Most tokens are names.
        if (kind == Start::Name) {
            // Starts at p + 1 because the first character has already been seen to start a name.
            p = skip_name_chars(p + 1, end);
            t.kind = TokenKind::Name;
            t.text = std::string_view(start, static_cast<std::size_t>(p - start));
            continue;
        }
        switch (kind) {
        case Start::Digit:
            // All letters and digits after the first digit join the token, so hex forms like 0FFh
            // and radix suffixes stay in one token for parse_number.
            while (p < end && is_ascii_alnum(*p))
                ++p;
            // A real needs a digit after the '.', so "1." is the number 1 followed by a '.'
            // operator.
            if (end - p >= 2 && *p == '.' && is_digit(p[1])) {
                p = scan_real_fraction(p, end);
                t.kind = TokenKind::Real;
                t.text = std::string_view(start, static_cast<std::size_t>(p - start));
                // std::stod throws on a value it cannot convert or represent; the token is then
                // only marked bad rather than ending tokenizing.
                try {
                    t.real = std::stod(std::string(t.text));
                } catch (...) {
                    t.bad_number = true;
                }
            } else {
                t.kind = TokenKind::Number;
                t.text = std::string_view(start, static_cast<std::size_t>(p - start));
                parse_number(t, radix);
            }
            break;
        case Start::Quote: {
            const char quote = *p;
            // The closing quote is the first one not doubled.
            const char* close = std::find(p + 1, end, quote);
            // A quote followed at once by the same quote is doubled and part of the string, so the
            // search continues two characters further: in 'it''s' the closing quote is the last
            // one.
            while (end - close >= 2 && close[1] == quote)
                close = std::find(close + 2, end, quote);
            // An unterminated string turns the rest of the line into one Invalid token.
            if (close == end) {
                t.kind = TokenKind::Invalid;
                t.text = std::string_view(start, static_cast<std::size_t>(end - start));
                p = end;
            } else {
                t.kind = TokenKind::String;
                t.quote = quote;
                // The text excludes both quotes but still holds any doubled quotes; unquote
                // collapses them.
                t.text = std::string_view(start + 1, static_cast<std::size_t>(close - start - 1));
                p = close + 1;
            }
            break;
        }
        case Start::Operator:
        case Start::Dot:
            t.kind = TokenKind::Operator;
            t.text = std::string_view(p++, 1);
            break;
        case Start::Blank:
        case Start::Comment:
        case Start::Name: // all seen to above
        case Start::Invalid:
            t.kind = TokenKind::Invalid;
            t.text = std::string_view(p++, 1);
            break;
        }
    }
    // Every line ends with an End token whose empty text points at the line's end, so callers can
    // test t[i + 1] without a bounds check and have a position to report.
    Token last;
    last.text = std::string_view(end, 0);
    tokens.push_back(last);
}

std::string unquote(const Token& t) {
    // No quote character inside means no doubled quotes, so the text is copied unchanged.
    if (t.text.find(t.quote) == std::string_view::npos)
        return std::string(t.text); // no doubled quote in it: most strings
    std::string s;
    s.reserve(t.text.size());
    for (std::size_t i = 0; i < t.text.size(); ++i) {
        s.push_back(t.text[i]);
        // Keeps the first of a doubled pair and skips the second: the text it''s becomes it's.
        if (t.text[i] == t.quote && i + 1 < t.text.size() && t.text[i + 1] == t.quote)
            ++i;
    }
    return s;
}

std::vector<std::span<const Token>> split_commas(std::span<const Token> t) {
    std::vector<std::span<const Token>> parts;
    parts.reserve(8); // most lists are short: one allocation instead of one per doubling
    split_commas(t, parts);
    return parts;
}

// Commas inside parentheses, brackets or angle brackets do not split; closers without a matching
// opener are ignored rather than making depth negative. The trailing End token is left out of
// every part.
void split_commas(std::span<const Token> t, std::vector<std::span<const Token>>& parts) {
    parts.clear();
    int depth = 0;
    std::size_t start = 0;
    std::size_t end = t.size();
    if (end > 0 && t[end - 1].kind == TokenKind::End)
        --end;
    for (std::size_t i = 0; i < end; ++i) {
        if (t[i].kind != TokenKind::Operator)
            continue;
        switch (t[i].text[0]) { // an operator is one character
        case '(':
        case '[':
        case '<':
            ++depth;
            break;
        case ')':
        case ']':
        case '>':
            if (depth > 0)
                --depth;
            break;
        case ',':
            if (depth == 0) {
                parts.push_back(t.subspan(start, i - start));
                start = i + 1;
            }
            break;
        default:
            break;
        }
    }
    // The last part is always added, so n top-level commas give n + 1 parts, and an empty list or
    // "a,,b" gives empty parts, which callers must check for.
    parts.push_back(t.subspan(start, end - start));
}

} // namespace velkor::mk
