// Initialized data as DB/DW/DD/DQ/DT and structure or record instances produce it: bytes with
// their fixups, a gap (?), or a repeated block (DUP). The data statements build pieces, the
// segment image receives them, and the listing shows them.
#pragma once

#include "mk/object_image.h"

#include <cstdint>
#include <vector>

namespace velkor::mk {

struct DataPiece {
    enum class Kind : uint8_t { Bytes, Gap, Dup } kind = Kind::Bytes;
    std::vector<uint8_t> bytes;
    std::vector<PendingFixup> fixups; // Bytes: offsets within bytes
    uint32_t gap = 0;
    uint32_t count = 0;
    std::vector<DataPiece> inner;
    uint64_t size() const;
    bool all_gap() const;
    bool has_fixups() const;
};

// Bytes of data pieces, DUP blocks expanded.
uint64_t total_size(const std::vector<DataPiece>& pieces);

} // namespace velkor::mk
