// Writing a linked Program as a DOS MZ executable or a .COM image, and reading an MZ header
// back (for tests and tools). MZ layout: the 28-byte header, the relocation table right after
// it, padding to a paragraph, then the load image.
#pragma once

#include "on/linker.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace velkor::on {

struct MzHeader {
    uint16_t signature = 0x5A4D;  // "MZ"
    uint16_t last_page_bytes = 0; // bytes in the last 512-byte page, 0 when it is full
    uint16_t pages = 0;           // 512-byte pages of the file, the last one partly used
    uint16_t relocation_count = 0;
    uint16_t header_paragraphs = 0;
    uint16_t min_alloc = 0; // paragraphs needed beyond the load image
    uint16_t max_alloc = 0xFFFF;
    uint16_t ss = 0, sp = 0;
    uint16_t checksum = 0;
    uint16_t ip = 0, cs = 0;
    uint16_t relocation_offset = 0x1C;
    uint16_t overlay = 0;
};

// The complete .EXE file.
std::vector<uint8_t> write_mz(const Program& p);

// The header fields, or nothing when data is no MZ file.
std::optional<MzHeader> read_mz_header(std::span<const uint8_t> data);
std::vector<Relocation> read_mz_relocations(std::span<const uint8_t> data);
// The header fields and the relocation table as text, one field a line.
std::string dump_mz(std::span<const uint8_t> data);

// The .COM image when the program allows one; otherwise the reasons why not are added to diag
// as errors and nothing is returned. A .COM program starts at 0000:0100 of its one segment, has
// no segment fixups, nothing below offset 100h, and fits in 64K with its PSP.
std::optional<std::vector<uint8_t>> write_com(const Program& p, Diagnostics& diag);

} // namespace velkor::on
