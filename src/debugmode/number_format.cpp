// Number formats of the debugging mode's docks.
#include "debugmode/number_format.h"

#include "base/cp437.h"

#include <cctype>
#include <cstdio>

namespace velkor {

const char* NumberFormatName(NumberFormat format) {
    switch (format) {
    case NumberFormat::Hex:
        return "十六进制";
    case NumberFormat::Unsigned:
        return "无符号十进制";
    case NumberFormat::Signed:
        return "有符号十进制";
    case NumberFormat::Binary:
        return "二进制";
    case NumberFormat::Character:
        return "字符";
    }
    return "";
}

namespace {

std::uint32_t maskOf(int bytes) {
    return bytes >= 4 ? 0xFFFFFFFFu : (1u << (8 * bytes)) - 1;
}

std::string character(std::uint8_t byte) {
    return byte >= 0x20 && byte != 0x7F ? Cp437ToUtf8(byte) : std::string(".");
}

std::optional<std::uint32_t> digits(std::string_view text, int base) {
    if (text.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                          : std::isxdigit(static_cast<unsigned char>(c))
                              ? std::toupper(static_cast<unsigned char>(c)) - 'A' + 10
                              : 99;
        if (digit >= base)
            return std::nullopt;
        value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
        if (value > 0xFFFFFFFFu)
            return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

} // namespace

std::string FormatNumber(std::uint32_t value, int bytes, NumberFormat format) {
    value &= maskOf(bytes);
    char text[40];
    switch (format) {
    case NumberFormat::Hex:
        std::snprintf(text, sizeof text, "%0*X", bytes * 2, value);
        return text;
    case NumberFormat::Unsigned:
        return std::to_string(value);
    case NumberFormat::Signed: {
        const std::uint32_t sign = 1u << (8 * bytes - 1);
        const std::int64_t signedValue =
            (value & sign) ? static_cast<std::int64_t>(value) - (std::int64_t{maskOf(bytes)} + 1)
                           : value;
        return std::to_string(signedValue);
    }
    case NumberFormat::Binary: {
        std::string bits;
        for (int bit = 8 * bytes - 1; bit >= 0; --bit)
            bits += (value >> bit) & 1 ? '1' : '0';
        return bits;
    }
    case NumberFormat::Character: {
        std::string chars = "'";
        for (int i = 0; i < bytes; ++i)
            chars += character(static_cast<std::uint8_t>(value >> (8 * i)));
        return chars + "'";
    }
    }
    return {};
}

std::optional<std::uint32_t> ParseNumber(std::string_view text, int bytes, NumberFormat format) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    if (text.empty())
        return std::nullopt;
    const std::uint32_t mask = maskOf(bytes);
    if (text.size() == 3 && (text.front() == '\'' || text.front() == '"') &&
        text.back() == text.front())
        return static_cast<std::uint8_t>(text[1]);
    if (format == NumberFormat::Character && text.size() == 1)
        return static_cast<std::uint8_t>(text[0]);

    bool negative = false;
    if (text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    std::optional<std::uint32_t> value;
    const char last = static_cast<char>(std::tolower(static_cast<unsigned char>(text.back())));
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        value = digits(text.substr(2), 16);
    else if (last == 'h')
        value = digits(text.substr(0, text.size() - 1), 16);
    else if (format != NumberFormat::Hex && last == 'b')
        value = digits(text.substr(0, text.size() - 1), 2);
    else if (format != NumberFormat::Hex && last == 'd')
        value = digits(text.substr(0, text.size() - 1), 10);
    else
        value = digits(text, format == NumberFormat::Hex      ? 16
                             : format == NumberFormat::Binary ? 2
                                                              : 10);
    if (!value)
        return std::nullopt;
    if (negative) {
        const std::uint32_t sign = 1u << (8 * bytes - 1);
        if (*value > sign)
            return std::nullopt;
        return (0u - *value) & mask;
    }
    if (*value > mask)
        return std::nullopt;
    return value;
}

} // namespace velkor
