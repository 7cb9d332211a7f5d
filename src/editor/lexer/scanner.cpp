// The token rules of the editor text, driven by one 256-entry byte class table.
// Bytes of 0x80 and above (GB2312 halves) are neither letters nor digits, so
// outside strings and comments they fall into operator runs.
#include "editor/lexer/scanner.h"

#include <array>
#include <cstdint>

namespace velkor {

namespace {

enum ByteClass : std::uint8_t {
    kLetter = 1,
    kDigit = 2,
    kWordByte = 4, // letter, digit, "_" or "."
    kSeparator = 8,
    kQuote = 16,
    kOperatorByte = 32, // ends no operator run
    kLineBreak = 64,
};

constexpr std::array<std::uint8_t, 256> buildClasses() {
    std::array<std::uint8_t, 256> classes{};
    for (int c = 0; c < 256; ++c) {
        std::uint8_t bits = 0;
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
            bits |= kLetter | kWordByte;
        if (c >= '0' && c <= '9')
            bits |= kDigit | kWordByte;
        if (c == '_' || c == '.')
            bits |= kWordByte;
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            bits |= kSeparator;
        if (c == '\r' || c == '\n')
            bits |= kLineBreak;
        if (c == '"' || c == '\'')
            bits |= kQuote;
        if (bits == 0 && c != ';')
            bits |= kOperatorByte;
        classes[static_cast<std::size_t>(c)] = bits;
    }
    return classes;
}

constexpr std::array<std::uint8_t, 256> kClasses = buildClasses();

inline std::uint8_t classOf(char c) {
    return kClasses[static_cast<unsigned char>(c)];
}

} // namespace

bool Scanner::next(Token& token) {
    const std::size_t size = m_text.size();
    std::size_t pos = m_pos;
    while (pos < size && (classOf(m_text[pos]) & kSeparator))
        ++pos;
    if (pos >= size) {
        m_pos = size;
        return false;
    }

    const std::size_t begin = pos;
    const char first = m_text[pos];
    const std::uint8_t firstClass = classOf(first);
    token.word = false;
    if (firstClass & kWordByte) {
        ++pos;
        while (pos < size && (classOf(m_text[pos]) & kWordByte))
            ++pos;
        if (firstClass & kDigit) {
            token.kind = kNumberToken;
        } else {
            const bool afterPercent = begin > 0 && m_text[begin - 1] == '%';
            token.kind = ClassifyWord(m_text.substr(begin, pos - begin), afterPercent);
            token.word = true;
        }
    } else if (firstClass & kQuote) {
        // Either quote closes, unless a backslash stands right before it; a
        // line break closes too and belongs to the string.
        ++pos;
        while (pos < size) {
            const char c = m_text[pos];
            const std::uint8_t bits = classOf(c);
            if (bits & kLineBreak) {
                ++pos;
                break;
            }
            if ((bits & kQuote) && m_text[pos - 1] != '\\') {
                ++pos;
                break;
            }
            ++pos;
        }
        token.kind = kStringToken;
    } else if (first == ';') {
        while (pos < size && !(classOf(m_text[pos]) & kLineBreak))
            ++pos;
        token.kind = kCommentToken;
    } else {
        ++pos;
        while (pos < size && (classOf(m_text[pos]) & kOperatorByte))
            ++pos;
        token.kind = kOperatorToken;
    }
    token.begin = begin;
    token.end = pos;
    m_pos = pos;
    return true;
}

} // namespace velkor
