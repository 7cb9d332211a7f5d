// Parsing of the debugger's command syntax.
#include "debug/command_line.h"

#include "text/text.h"

#include <cctype>

namespace velkor::debug {

namespace {

int hex_digit(char c) {
    c = text::ascii_upper(c);
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

uint16_t* register_by_name(x86::Registers& regs, std::string_view name) {
    if (name.size() != 2)
        return nullptr;
    const std::string n{text::ascii_upper(name[0]), text::ascii_upper(name[1])};
    struct Entry {
        const char* name;
        uint16_t x86::Registers::*member;
    };
    static constexpr Entry entries[] = {
        {"AX", &x86::Registers::ax}, {"BX", &x86::Registers::bx}, {"CX", &x86::Registers::cx},
        {"DX", &x86::Registers::dx}, {"SP", &x86::Registers::sp}, {"BP", &x86::Registers::bp},
        {"SI", &x86::Registers::si}, {"DI", &x86::Registers::di}, {"DS", &x86::Registers::ds},
        {"ES", &x86::Registers::es}, {"SS", &x86::Registers::ss}, {"CS", &x86::Registers::cs},
        {"IP", &x86::Registers::ip}, {"PC", &x86::Registers::ip},
    };
    for (const Entry& e : entries)
        if (n == e.name)
            return &(regs.*e.member);
    return nullptr;
}

const uint16_t* register_by_name(const x86::Registers& regs, std::string_view name) {
    return register_by_name(const_cast<x86::Registers&>(regs), name);
}

CommandLine::CommandLine(std::string_view text, size_t position) : text_(text), pos_(position) {}

void CommandLine::skip_separators() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == ','))
        ++pos_;
}

bool CommandLine::at_end() {
    skip_separators();
    return pos_ >= text_.size();
}

char CommandLine::peek() {
    skip_separators();
    return pos_ < text_.size() ? text::ascii_upper(text_[pos_]) : '\0';
}

bool CommandLine::accept(char c) {
    if (peek() != text::ascii_upper(c) || c == '\0')
        return false;
    ++pos_;
    return true;
}

void CommandLine::fail() const {
    fail_at(pos_);
}

void CommandLine::fail_at(size_t column) {
    throw CommandError{column};
}

std::optional<uint16_t> CommandLine::optional_number() {
    skip_separators();
    if (pos_ >= text_.size() || hex_digit(text_[pos_]) < 0)
        return std::nullopt;
    const size_t start = pos_;
    uint32_t value = 0;
    while (pos_ < text_.size() && hex_digit(text_[pos_]) >= 0) {
        value = value * 16 + static_cast<uint32_t>(hex_digit(text_[pos_]));
        if (value > 0xFFFF)
            fail_at(start);
        ++pos_;
    }
    return static_cast<uint16_t>(value);
}

uint16_t CommandLine::number() {
    if (auto v = optional_number())
        return *v;
    fail();
}

uint16_t CommandLine::value(const x86::Registers& regs) {
    skip_separators();
    // A register's name stands for its value: "CS:IP", "DS:SI". No name is a hex number.
    if (pos_ + 2 <= text_.size() &&
        (pos_ + 2 == text_.size() || !std::isalnum(static_cast<unsigned char>(text_[pos_ + 2]))))
        if (const uint16_t* reg = register_by_name(regs, text_.substr(pos_, 2))) {
            pos_ += 2;
            return *reg;
        }
    return number();
}

Address CommandLine::address(uint16_t default_segment, const x86::Registers& regs) {
    const uint16_t first = value(regs);
    if (pos_ < text_.size() && text_[pos_] == ':') {
        ++pos_;
        return {first, value(regs)};
    }
    return {default_segment, first};
}

Range CommandLine::range(uint16_t default_segment, const x86::Registers& regs,
                         uint32_t default_length) {
    Range r;
    r.start = address(default_segment, regs);
    const uint32_t room = 0x10000u - r.start.offset;
    if (accept('L')) {
        const size_t at = position();
        const uint16_t length = number();
        if (length > room || (length == 0 && r.start.offset != 0))
            fail_at(at);
        r.length = length == 0 ? 0x10000u : length;
        return r;
    }
    const size_t at = item_start();
    if (auto end = optional_number()) {
        if (*end < r.start.offset)
            fail_at(at);
        r.length = uint32_t{*end} - r.start.offset + 1;
        return r;
    }
    if (default_length == 0)
        fail();
    r.length = std::min(default_length, room);
    return r;
}

void CommandLine::append_item(std::vector<uint8_t>& bytes, int number_width) {
    skip_separators();
    const char quote = pos_ < text_.size() ? text_[pos_] : '\0';
    if (quote == '\'' || quote == '"') {
        const size_t start = pos_++;
        for (;;) {
            if (pos_ >= text_.size())
                fail_at(start);
            if (text_[pos_] == quote) {
                ++pos_;
                // A doubled quote stands for the quote itself.
                if (pos_ >= text_.size() || text_[pos_] != quote)
                    return;
            }
            bytes.push_back(static_cast<uint8_t>(text_[pos_++]));
        }
    }
    const size_t at = pos_;
    const uint16_t v = number();
    if (number_width == 1 && v > 0xFF)
        fail_at(at);
    for (int i = 0; i < number_width; ++i)
        bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

std::vector<uint8_t> CommandLine::byte_list() {
    std::vector<uint8_t> bytes;
    while (!at_end())
        append_item(bytes, 1);
    if (bytes.empty())
        fail();
    return bytes;
}

std::string CommandLine::rest() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t'))
        ++pos_;
    std::string_view r = text_.substr(pos_);
    while (!r.empty() && (r.back() == ' ' || r.back() == '\t' || r.back() == '\r'))
        r.remove_suffix(1);
    pos_ = text_.size();
    return std::string(r);
}

void CommandLine::expect_end() {
    if (!at_end())
        fail();
}

} // namespace velkor::debug
