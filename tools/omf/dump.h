// A readable text form of OMF records, one record per line with its fields decoded and indices
// resolved to names, data bytes in hex below. Tests compare against it; `on -dump` prints it.
#pragma once

#include "omf/reader.h"

#include <span>
#include <string>

namespace velkor::omf {

// Dumps records already split by read_records. A record whose fields are malformed ends the
// dump with a line "error: <message>".
std::string dump(std::span<const Record> records);
// Splits and dumps an object file's bytes; a framing error also ends with an "error:" line.
std::string dump(std::span<const uint8_t> object);

} // namespace velkor::omf
