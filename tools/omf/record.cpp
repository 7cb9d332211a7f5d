// RecordWriter: appends little-endian fields to a record body and frames it with the type,
// the 16-bit length and the checksum byte.
#include "omf/record.h"

#include <stdexcept>

namespace velkor::omf {

std::string_view record_name(uint8_t type) {
    switch (type) {
    case RHEADR:
        return "RHEADR";
    case THEADR:
        return "THEADR";
    case LHEADR:
        return "LHEADR";
    case COMENT:
        return "COMENT";
    case MODEND:
        return "MODEND";
    case MODEND32:
        return "MODEND32";
    case EXTDEF:
        return "EXTDEF";
    case TYPDEF:
        return "TYPDEF";
    case PUBDEF:
        return "PUBDEF";
    case PUBDEF32:
        return "PUBDEF32";
    case LINNUM:
        return "LINNUM";
    case LINNUM32:
        return "LINNUM32";
    case LNAMES:
        return "LNAMES";
    case SEGDEF:
        return "SEGDEF";
    case SEGDEF32:
        return "SEGDEF32";
    case GRPDEF:
        return "GRPDEF";
    case FIXUPP:
        return "FIXUPP";
    case FIXUPP32:
        return "FIXUPP32";
    case LEDATA:
        return "LEDATA";
    case LEDATA32:
        return "LEDATA32";
    case LIDATA:
        return "LIDATA";
    case LIDATA32:
        return "LIDATA32";
    case COMDEF:
        return "COMDEF";
    case BAKPAT:
        return "BAKPAT";
    case BAKPAT32:
        return "BAKPAT32";
    case LEXTDEF:
        return "LEXTDEF";
    case LEXTDEF32:
        return "LEXTDEF32";
    case LPUBDEF:
        return "LPUBDEF";
    case LPUBDEF32:
        return "LPUBDEF32";
    case LCOMDEF:
        return "LCOMDEF";
    case CEXTDEF:
        return "CEXTDEF";
    case COMDAT:
        return "COMDAT";
    case COMDAT32:
        return "COMDAT32";
    case LINSYM:
        return "LINSYM";
    case LINSYM32:
        return "LINSYM32";
    case ALIAS:
        return "ALIAS";
    case NBKPAT:
        return "NBKPAT";
    case NBKPAT32:
        return "NBKPAT32";
    case LLNAMES:
        return "LLNAMES";
    case VERNUM:
        return "VERNUM";
    case VENDEXT:
        return "VENDEXT";
    case LIBHDR:
        return "LIBHDR";
    case LIBEND:
        return "LIBEND";
    default:
        return "";
    }
}

void RecordWriter::word(uint16_t w) {
    body_.push_back(static_cast<uint8_t>(w));
    body_.push_back(static_cast<uint8_t>(w >> 8));
}

void RecordWriter::dword(uint32_t d) {
    word(static_cast<uint16_t>(d));
    word(static_cast<uint16_t>(d >> 16));
}

void RecordWriter::index(unsigned i) {
    if (i > MAX_INDEX)
        throw std::invalid_argument("OMF index " + std::to_string(i) + " exceeds 32767");
    if (i < 0x80) {
        body_.push_back(static_cast<uint8_t>(i));
    } else {
        body_.push_back(static_cast<uint8_t>(0x80 | (i >> 8)));
        body_.push_back(static_cast<uint8_t>(i));
    }
}

void RecordWriter::name(std::string_view s) {
    if (s.size() > 255)
        throw std::invalid_argument(
            "OMF name longer than 255 characters: " + std::string(s.substr(0, 40)) + "...");
    body_.push_back(static_cast<uint8_t>(s.size()));
    body_.insert(body_.end(), s.begin(), s.end());
}

void RecordWriter::bytes(std::span<const uint8_t> data) {
    body_.insert(body_.end(), data.begin(), data.end());
}

void RecordWriter::finish_into(std::vector<uint8_t>& out) const {
    if (body_.size() > MAX_BODY)
        throw std::length_error(std::string(record_name(type_)) + " record body of " +
                                std::to_string(body_.size()) + " bytes exceeds 65534");
    const auto length = static_cast<uint16_t>(body_.size() + 1);
    const std::size_t start = out.size();
    // No exact reserve here: out holds every record before this one, and reserving just enough
    // for each new record would copy all of them again (quadratic in the object's size).
    out.push_back(type_);
    out.push_back(static_cast<uint8_t>(length));
    out.push_back(static_cast<uint8_t>(length >> 8));
    out.insert(out.end(), body_.begin(), body_.end());
    uint8_t sum = 0;
    for (std::size_t i = start; i < out.size(); ++i)
        sum = static_cast<uint8_t>(sum + out[i]);
    out.push_back(static_cast<uint8_t>(-sum));
}

std::vector<uint8_t> RecordWriter::finish() const {
    std::vector<uint8_t> out;
    finish_into(out);
    return out;
}

} // namespace velkor::omf
