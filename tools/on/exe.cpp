// MZ and .COM output. The MZ header's sizes count the whole file; min_alloc covers the
// uninitialised space after the stored image; the checksum makes the file's words sum to FFFF.
#include "on/exe.h"

#include "text/text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace velkor::on {

namespace {

void put16(std::vector<uint8_t>& out, std::size_t at, uint16_t v) {
    out[at] = static_cast<uint8_t>(v);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
}

uint16_t get16(std::span<const uint8_t> d, std::size_t at) {
    return static_cast<uint16_t>(d[at] | d[at + 1] << 8);
}

std::string hex4(uint32_t v) {
    return text::hex(v, 4);
}

} // namespace

std::vector<uint8_t> write_mz(const Program& p) {
    const std::size_t header_bytes = (0x1C + 4 * p.relocations.size() + 15) / 16 * 16;
    const std::size_t file_size = header_bytes + p.image.size();
    std::vector<uint8_t> out(file_size, 0);
    MzHeader h;
    h.last_page_bytes = static_cast<uint16_t>(file_size % 512);
    h.pages = static_cast<uint16_t>((file_size + 511) / 512);
    h.relocation_count = static_cast<uint16_t>(p.relocations.size());
    h.header_paragraphs = static_cast<uint16_t>(header_bytes / 16);
    const uint32_t extra =
        p.memory_size > p.image.size() ? p.memory_size - static_cast<uint32_t>(p.image.size()) : 0;
    h.min_alloc = static_cast<uint16_t>((extra + 15) / 16);
    h.ss = p.ss;
    h.sp = p.sp;
    h.ip = p.ip;
    h.cs = p.cs;
    const uint16_t fields[] = {h.signature,
                               h.last_page_bytes,
                               h.pages,
                               h.relocation_count,
                               h.header_paragraphs,
                               h.min_alloc,
                               h.max_alloc,
                               h.ss,
                               h.sp,
                               h.checksum,
                               h.ip,
                               h.cs,
                               h.relocation_offset,
                               h.overlay};
    for (std::size_t i = 0; i < std::size(fields); ++i)
        put16(out, 2 * i, fields[i]);
    for (std::size_t i = 0; i < p.relocations.size(); ++i) {
        put16(out, 0x1C + 4 * i, p.relocations[i].offset);
        put16(out, 0x1C + 4 * i + 2, p.relocations[i].segment);
    }
    std::copy(p.image.begin(), p.image.end(),
              out.begin() + static_cast<std::ptrdiff_t>(header_bytes));
    uint16_t sum = 0;
    for (std::size_t i = 0; i < out.size(); i += 2)
        sum = static_cast<uint16_t>(sum + (out[i] | (i + 1 < out.size() ? out[i + 1] << 8 : 0)));
    put16(out, 0x12, static_cast<uint16_t>(~sum));
    return out;
}

std::optional<MzHeader> read_mz_header(std::span<const uint8_t> d) {
    if (d.size() < 0x1C || get16(d, 0) != 0x5A4D)
        return std::nullopt;
    MzHeader h;
    h.last_page_bytes = get16(d, 2);
    h.pages = get16(d, 4);
    h.relocation_count = get16(d, 6);
    h.header_paragraphs = get16(d, 8);
    h.min_alloc = get16(d, 10);
    h.max_alloc = get16(d, 12);
    h.ss = get16(d, 14);
    h.sp = get16(d, 16);
    h.checksum = get16(d, 18);
    h.ip = get16(d, 20);
    h.cs = get16(d, 22);
    h.relocation_offset = get16(d, 24);
    h.overlay = get16(d, 26);
    return h;
}

std::vector<Relocation> read_mz_relocations(std::span<const uint8_t> d) {
    std::vector<Relocation> out;
    const auto h = read_mz_header(d);
    if (!h)
        return out;
    for (std::size_t i = 0; i < h->relocation_count; ++i) {
        const std::size_t at = h->relocation_offset + 4 * i;
        if (at + 4 > d.size())
            break;
        out.push_back({get16(d, at), get16(d, at + 2)});
    }
    return out;
}

std::string dump_mz(std::span<const uint8_t> data) {
    const auto h = read_mz_header(data);
    if (!h)
        return "error: not an MZ executable\n";
    std::string out;
    auto line = [&](const char* name, const std::string& value) {
        out += "  ";
        out += name;
        out.append(18 - std::strlen(name), ' ');
        out += value + "\n";
    };
    const uint32_t file_size =
        h->pages == 0 ? 0
                      : (h->pages - 1u) * 512u + (h->last_page_bytes ? h->last_page_bytes : 512u);
    out += "MZ header\n";
    line("file size", std::to_string(file_size) + " (" + std::to_string(h->pages) + " pages, " +
                          std::to_string(h->last_page_bytes) + " in the last)");
    line("header", std::to_string(h->header_paragraphs) + " paragraphs");
    line("load image",
         std::to_string(file_size - std::min<uint32_t>(file_size, h->header_paragraphs * 16u)) +
             " bytes");
    line("min alloc", hex4(h->min_alloc) + " paragraphs");
    line("max alloc", hex4(h->max_alloc) + " paragraphs");
    line("SS:SP", hex4(h->ss) + ":" + hex4(h->sp));
    line("CS:IP", hex4(h->cs) + ":" + hex4(h->ip));
    line("checksum", hex4(h->checksum));
    line("relocations", std::to_string(h->relocation_count) + " at " + hex4(h->relocation_offset));
    for (const Relocation& r : read_mz_relocations(data))
        out += "    " + hex4(r.segment) + ":" + hex4(r.offset) + "\n";
    return out;
}

std::optional<std::vector<uint8_t>> write_com(const Program& p, Diagnostics& diag) {
    const int before = diag.errors();
    if (!p.has_start)
        diag.error("cannot make a .COM file: the program has no start address");
    else if (p.cs != 0 || p.ip != 0x100)
        diag.error("cannot make a .COM file: the start address is " + hex4(p.cs) + ":" +
                   hex4(p.ip) + ", not 0000:0100 (ORG 100h before the first instruction)");
    if (!p.relocations.empty()) {
        diag.error("cannot make a .COM file: the program has " +
                   std::to_string(p.relocations.size()) +
                   " segment fixup(s), which only an .EXE can have:");
        for (const std::string& site : p.relocation_sites)
            diag.detail(site);
        if (p.relocations.size() > p.relocation_sites.size())
            diag.detail("and " + std::to_string(p.relocations.size() - p.relocation_sites.size()) +
                        " more");
    }
    if (!p.image.empty() && p.lowest_data < 0x100)
        diag.error("cannot make a .COM file: the program has data below offset 0100 (at " +
                   hex4(p.lowest_data) + ")");
    if (p.memory_size > 0x10000)
        diag.error("cannot make a .COM file: the program needs " + std::to_string(p.memory_size) +
                   " bytes, more than one 64K segment");
    if (diag.errors() != before)
        return std::nullopt;
    if (p.has_stack)
        diag.warning("the stack segment has no effect in a .COM file (DOS sets SS:SP itself)");
    if (p.image.size() <= 0x100)
        return std::vector<uint8_t>{};
    return std::vector<uint8_t>(p.image.begin() + 0x100, p.image.end());
}

} // namespace velkor::on
