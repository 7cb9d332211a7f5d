// Line tokenizer for the MASM dialect.
#include "mk/lexer.h"

#include <array>
#include <cstdint>
#include <string>

namespace velkor::mk {

namespace {

// Character classes, one table look-up per character: the tokenizer sees every byte of the
// source twice (once a pass).
enum CharClass : uint8_t {
    kBlank = 1,
    kNameStart = 2,
    kDigit = 4,
    kAlpha = 8,
    kOperator = 16,
};
constexpr auto kCharClasses = [] {
    std::array<uint8_t, 256> classes{};
    for (unsigned char c : std::string_view(" \t\f\v\r\n"))
        classes[c] |= kBlank;
    for (int c = 'a'; c <= 'z'; ++c) {
        classes[static_cast<std::size_t>(c)] |= kNameStart | kAlpha;
        classes[static_cast<std::size_t>(c - 'a' + 'A')] |= kNameStart | kAlpha;
    }
    for (unsigned char c : std::string_view("_@$?"))
        classes[c] |= kNameStart;
    for (int c = '0'; c <= '9'; ++c)
        classes[static_cast<std::size_t>(c)] |= kDigit;
    for (unsigned char c : std::string_view("+-*/()[],:.<>=%&!|"))
        classes[c] |= kOperator;
    return classes;
}();

bool has_class(unsigned char c, unsigned mask) {
    return (kCharClasses[c] & mask) != 0;
}
bool is_digit(unsigned char c) {
    return has_class(c, kDigit);
}
bool is_name_start(unsigned char c) {
    return has_class(c, kNameStart);
}
bool is_name_char(unsigned char c) {
    return has_class(c, kNameStart | kDigit);
}
bool is_ascii_alnum(unsigned char c) {
    return has_class(c, kAlpha | kDigit);
}

int digit_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 10;
    return 99;
}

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
        int d = digit_value(c);
        if (d >= base) {
            t.bad_number = true;
            return;
        }
        if (v > (UINT64_MAX >> 8)) {
            t.bad_number = true;
            return;
        }
        v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    }
    t.value = static_cast<int64_t>(v);
}

} // namespace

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
    std::size_t i = 0;
    const std::size_t n = line.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(line[i]);
        if (has_class(c, kBlank)) {
            ++i;
            continue;
        }
        if (c == ';')
            break;
        // A directive word at the start of a statement: .MODEL, .8086, .286P ...
        const bool dot_word = c == '.' && i + 1 < n &&
                              is_ascii_alnum(static_cast<unsigned char>(line[i + 1])) &&
                              (tokens.empty() || tokens.back().is(':'));
        Token& t = tokens.emplace_back(); // built in place
        const std::size_t start = i;
        if (is_name_start(c) || dot_word) {
            ++i;
            while (i < n && is_name_char(static_cast<unsigned char>(line[i])))
                ++i;
            t.kind = TokenKind::Name;
            t.text = line.substr(start, i - start);
        } else if (is_digit(c)) {
            while (i < n && is_ascii_alnum(static_cast<unsigned char>(line[i])))
                ++i;
            // A real number: digits '.' digits [E [sign] digits]
            if (i < n && line[i] == '.' && i + 1 < n &&
                is_digit(static_cast<unsigned char>(line[i + 1]))) {
                ++i;
                while (i < n && is_digit(static_cast<unsigned char>(line[i])))
                    ++i;
                if (i < n && (line[i] == 'E' || line[i] == 'e')) {
                    std::size_t j = i + 1;
                    if (j < n && (line[j] == '+' || line[j] == '-'))
                        ++j;
                    if (j < n && is_digit(static_cast<unsigned char>(line[j]))) {
                        i = j;
                        while (i < n && is_digit(static_cast<unsigned char>(line[i])))
                            ++i;
                    }
                }
                t.kind = TokenKind::Real;
                t.text = line.substr(start, i - start);
                try {
                    t.real = std::stod(std::string(t.text));
                } catch (...) {
                    t.bad_number = true;
                }
            } else {
                t.kind = TokenKind::Number;
                t.text = line.substr(start, i - start);
                parse_number(t, radix);
            }
        } else if (c == '\'' || c == '"') {
            ++i;
            bool closed = false;
            while (i < n) {
                if (line[i] == static_cast<char>(c)) {
                    if (i + 1 < n && line[i + 1] == static_cast<char>(c)) {
                        i += 2;
                        continue;
                    }
                    closed = true;
                    break;
                }
                ++i;
            }
            if (!closed) {
                t.kind = TokenKind::Invalid;
                t.text = line.substr(start, i - start);
            } else {
                t.kind = TokenKind::String;
                t.quote = static_cast<char>(c);
                t.text = line.substr(start + 1, i - start - 1);
                ++i;
            }
        } else if (has_class(c, kOperator)) {
            ++i;
            t.kind = TokenKind::Operator;
            t.text = line.substr(start, 1);
        } else {
            ++i;
            t.kind = TokenKind::Invalid;
            t.text = line.substr(start, 1);
        }
    }
    Token end;
    end.text = line.substr(n);
    tokens.push_back(end);
}

std::string unquote(const Token& t) {
    std::string s;
    s.reserve(t.text.size());
    for (std::size_t i = 0; i < t.text.size(); ++i) {
        s.push_back(t.text[i]);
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

void split_commas(std::span<const Token> t, std::vector<std::span<const Token>>& parts) {
    parts.clear();
    int depth = 0;
    std::size_t start = 0;
    std::size_t end = t.size();
    if (end > 0 && t[end - 1].kind == TokenKind::End)
        --end;
    for (std::size_t i = 0; i < end; ++i) {
        const Token& k = t[i];
        if (k.is('(') || k.is('[') || k.is('<'))
            ++depth;
        else if ((k.is(')') || k.is(']') || k.is('>')) && depth > 0)
            --depth;
        else if (k.is(',') && depth == 0) {
            parts.push_back(t.subspan(start, i - start));
            start = i + 1;
        }
    }
    parts.push_back(t.subspan(start, end - start));
}

} // namespace velkor::mk
