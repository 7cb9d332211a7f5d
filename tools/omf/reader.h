// Reading OMF: split a byte stream into records (checking lengths and checksums), and read a
// record's fields in order with FieldReader. Every problem is an omf::Error whose message names
// the record type and the file offset, e.g. "FIXUPP record at offset 0x1A2: index ends the record".
// Records refer into the caller's buffer, which must outlive them.
#pragma once

#include "omf/record.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace velkor::omf {

// A malformed or unsupported object. offset is the file offset the message points at.
class Error : public std::runtime_error {
public:
    Error(std::string message, std::size_t offset)
        : std::runtime_error(std::move(message)), offset_(offset) {}
    std::size_t offset() const { return offset_; }

private:
    std::size_t offset_;
};

// "LEDATA" for a known type, "record 0x12" for an unknown one.
std::string record_label(uint8_t type);
// "0x1A2"
std::string hex_offset(std::size_t offset);

struct Record {
    uint8_t type = 0;
    std::size_t offset = 0;        // file offset of the type byte
    std::span<const uint8_t> body; // between the length field and the checksum
    std::size_t body_offset() const { return offset + 3; }
    // An Error whose message reads "<TYPE> record at offset 0x...: <what>".
    Error error(std::string_view what) const;
    // The same, pointing at a position inside the body (what is followed by " at offset 0x...").
    Error error_at(std::size_t body_pos, std::string_view what) const;
};

// Splits data into records. Checks that each record fits in the data and has a length of at
// least 1, and that its bytes sum to zero (a checksum byte of 0 means "not computed", which
// translators may write and linkers accept). Reading stops after the first MODEND; bytes after
// it (padding) are ignored. Throws Error.
std::vector<Record> read_records(std::span<const uint8_t> data);
// The same, but a framing error stops the reading instead of throwing: the records before it are
// returned and the error is stored in *error (left untouched when there is none).
std::vector<Record> read_records(std::span<const uint8_t> data, std::optional<Error>* error);

// Reads a record's fields in order. Reading past the end throws Error naming the record and the
// offset of the field that did not fit.
class FieldReader {
public:
    explicit FieldReader(const Record& r) : rec_(&r) {}

    uint8_t byte();
    uint16_t word();
    uint32_t dword();
    // A 16-bit field in a 16-bit record, a 32-bit field in its 32-bit variant (odd type).
    uint32_t offset_field();
    unsigned index();
    std::string_view name();
    std::span<const uint8_t> bytes(std::size_t n);
    // Everything not read yet.
    std::span<const uint8_t> rest();

    bool at_end() const { return pos_ >= rec_->body.size(); }
    std::size_t remaining() const { return rec_->body.size() - pos_; }
    // Position of the next field within the body, and its file offset.
    std::size_t pos() const { return pos_; }
    std::size_t file_offset() const { return rec_->body_offset() + pos_; }
    const Record& record() const { return *rec_; }
    // An Error pointing at the next field.
    Error error(std::string_view what) const { return rec_->error_at(pos_, what); }

private:
    void need(std::size_t n, std::string_view field) const;
    const Record* rec_;
    std::size_t pos_ = 0;
};

} // namespace velkor::omf
