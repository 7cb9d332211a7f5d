// Record splitting with length and checksum checks, and the FieldReader over one record's body.
#include "omf/reader.h"

#include <cstdio>

namespace velkor::omf {

std::string hex_offset(std::size_t offset) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%zX", offset);
    return buf;
}

std::string record_label(uint8_t type) {
    const std::string_view n = record_name(type);
    if (!n.empty())
        return std::string(n);
    char buf[16];
    std::snprintf(buf, sizeof buf, "record 0x%02X", type);
    return buf;
}

static void split_records(std::span<const uint8_t> data, std::vector<Record>& out);

static std::string record_prefix(uint8_t type, std::size_t offset) {
    std::string s = record_label(type);
    if (s.rfind("record ", 0) != 0)
        s += " record";
    return s + " at offset " + hex_offset(offset);
}

Error Record::error(std::string_view what) const {
    return Error(record_prefix(type, offset) + ": " + std::string(what), offset);
}

Error Record::error_at(std::size_t body_pos, std::string_view what) const {
    const std::size_t at = body_offset() + body_pos;
    return Error(record_prefix(type, offset) + ": " + std::string(what) + " at offset " +
                     hex_offset(at),
                 at);
}

std::vector<Record> read_records(std::span<const uint8_t> data) {
    std::optional<Error> error;
    std::vector<Record> out = read_records(data, &error);
    if (error)
        throw *error;
    return out;
}

std::vector<Record> read_records(std::span<const uint8_t> data, std::optional<Error>* error) {
    std::vector<Record> out;
    try {
        split_records(data, out);
    } catch (Error& e) {
        error->emplace(std::move(e));
    }
    return out;
}

static void split_records(std::span<const uint8_t> data, std::vector<Record>& out) {
    std::size_t pos = 0;
    while (pos < data.size()) {
        const uint8_t type = data[pos];
        if (data.size() - pos < 3)
            throw Error(record_prefix(type, pos) + ": the file ends inside the record header", pos);
        const std::size_t length = data[pos + 1] | data[pos + 2] << 8;
        if (length == 0)
            throw Error(record_prefix(type, pos) +
                            ": record length 0 leaves no room for the checksum",
                        pos);
        if (length > data.size() - pos - 3)
            throw Error(record_prefix(type, pos) + ": record length " + std::to_string(length) +
                            " runs past the end of the file (" +
                            std::to_string(data.size() - pos - 3) + " bytes left)",
                        pos);
        const std::size_t end = pos + 3 + length; // one past the checksum
        const uint8_t checksum = data[end - 1];
        if (checksum != 0) {
            uint8_t sum = 0;
            for (std::size_t i = pos; i < end; ++i)
                sum = static_cast<uint8_t>(sum + data[i]);
            if (sum != 0)
                throw Error(record_prefix(type, pos) + ": checksum mismatch (bytes sum to " +
                                hex_offset(sum) + " instead of 0)",
                            end - 1);
        }
        out.push_back(Record{type, pos, data.subspan(pos + 3, length - 1)});
        pos = end;
        if (type == MODEND || type == MODEND32)
            break;
    }
}

void FieldReader::need(std::size_t n, std::string_view field) const {
    if (remaining() < n)
        throw error(std::string(field) + " runs past the end of the record");
}

uint8_t FieldReader::byte() {
    need(1, "byte field");
    return rec_->body[pos_++];
}

uint16_t FieldReader::word() {
    need(2, "word field");
    const uint16_t w = static_cast<uint16_t>(rec_->body[pos_] | rec_->body[pos_ + 1] << 8);
    pos_ += 2;
    return w;
}

uint32_t FieldReader::dword() {
    need(4, "dword field");
    const auto& b = rec_->body;
    const uint32_t d = uint32_t{b[pos_]} | uint32_t{b[pos_ + 1]} << 8 |
                       uint32_t{b[pos_ + 2]} << 16 | uint32_t{b[pos_ + 3]} << 24;
    pos_ += 4;
    return d;
}

uint32_t FieldReader::offset_field() {
    return (rec_->type & 1) ? dword() : word();
}

unsigned FieldReader::index() {
    need(1, "index field");
    const uint8_t first = rec_->body[pos_];
    if (first < 0x80) {
        ++pos_;
        return first;
    }
    need(2, "two-byte index field");
    const unsigned i = (first & 0x7Fu) << 8 | rec_->body[pos_ + 1];
    pos_ += 2;
    return i;
}

std::string_view FieldReader::name() {
    need(1, "name field");
    const std::size_t n = rec_->body[pos_];
    need(1 + n, "name of " + std::to_string(n) + " characters");
    const auto* p = reinterpret_cast<const char*>(rec_->body.data() + pos_ + 1);
    pos_ += 1 + n;
    return {p, n};
}

std::span<const uint8_t> FieldReader::bytes(std::size_t n) {
    need(n, std::to_string(n) + " bytes of data");
    auto s = rec_->body.subspan(pos_, n);
    pos_ += n;
    return s;
}

std::span<const uint8_t> FieldReader::rest() {
    auto s = rec_->body.subspan(pos_);
    pos_ = rec_->body.size();
    return s;
}

} // namespace velkor::omf
