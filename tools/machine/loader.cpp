// The DOS loader: PSP, .COM images and MZ executables with relocations.
#include "machine/loader.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <vector>

namespace velkor::machine {

namespace {

uint16_t word_at(std::span<const uint8_t> bytes, size_t offset) {
    return static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

void write_bytes(x86::Memory& memory, uint16_t seg, uint16_t off, std::string_view text) {
    for (char c : text)
        memory.write8(seg, off++, static_cast<uint8_t>(c));
}

// An FCB's drive and blank-padded 8.3 name from one command-line word ("A:NAME.EXT").
void write_fcb(x86::Memory& memory, uint16_t psp, uint16_t offset, std::string_view word) {
    uint8_t drive = 0;
    if (word.size() >= 2 && word[1] == ':' && std::isalpha(static_cast<unsigned char>(word[0]))) {
        drive = static_cast<uint8_t>(std::toupper(static_cast<unsigned char>(word[0])) - 'A' + 1);
        word.remove_prefix(2);
    }
    memory.write8(psp, offset, drive);
    const size_t dot = word.find('.');
    const std::string_view name = word.substr(0, dot);
    const std::string_view ext = dot == std::string_view::npos ? "" : word.substr(dot + 1);
    auto field = [&](std::string_view part, uint16_t at, size_t width) {
        for (size_t i = 0; i < width; ++i) {
            const char c = i < part.size() ? part[i] : ' ';
            memory.write8(psp, static_cast<uint16_t>(at + i),
                          static_cast<uint8_t>(std::toupper(static_cast<unsigned char>(c))));
        }
    };
    field(name, static_cast<uint16_t>(offset + 1), 8);
    field(ext, static_cast<uint16_t>(offset + 9), 3);
    for (uint16_t i = 12; i < 16; ++i)
        memory.write8(psp, static_cast<uint16_t>(offset + i), 0);
}

// The first two blank-separated words of the tail.
std::array<std::string_view, 2> first_words(std::string_view tail) {
    std::array<std::string_view, 2> words{};
    size_t pos = 0;
    for (auto& w : words) {
        pos = tail.find_first_not_of(" \t", pos);
        if (pos == std::string_view::npos)
            break;
        const size_t end = std::min(tail.find_first_of(" \t", pos), tail.size());
        w = tail.substr(pos, end - pos);
        pos = end;
    }
    return words;
}

void write_environment(x86::Memory& memory) {
    // An empty variable list, then the count of strings and the program's name.
    const std::string block = std::string("PATH=\0\0\1\0", 9) + "C:\\PROGRAM" + '\0';
    write_bytes(memory, kEnvironmentSegment, 0, block);
}

} // namespace

void set_command_tail(x86::Memory& memory, uint16_t psp, std::string_view tail) {
    const auto words = first_words(tail);
    write_fcb(memory, psp, 0x5C, words[0]);
    write_fcb(memory, psp, 0x6C, words[1]);
    // 127 bytes hold the length byte's text and its CR.
    std::string text(tail.substr(0, 126));
    if (!text.empty() && text.front() != ' ')
        text.insert(text.begin(), ' ');
    text.resize(std::min<size_t>(text.size(), 126));
    memory.write8(psp, 0x80, static_cast<uint8_t>(text.size()));
    write_bytes(memory, psp, 0x81, text);
    memory.write8(psp, static_cast<uint16_t>(0x81 + text.size()), 0x0D);
}

void build_psp(x86::Memory& memory, uint16_t psp, std::string_view tail) {
    for (uint16_t i = 0; i < 0x100; ++i)
        memory.write8(psp, i, 0);
    memory.write8(psp, 0x00, 0xCD); // INT 20h: a RET from the main procedure of a .COM ends it
    memory.write8(psp, 0x01, 0x20);
    memory.write16(psp, 0x02, kMemoryTopSegment);
    memory.write16(psp, 0x2C, kEnvironmentSegment);
    memory.write8(psp, 0x50, 0xCD); // INT 21h; RETF: the far-call entry to DOS
    memory.write8(psp, 0x51, 0x21);
    memory.write8(psp, 0x52, 0xCB);
    write_environment(memory);
    set_command_tail(memory, psp, tail);
}

x86::Registers initial_registers(uint16_t psp) {
    x86::Registers r;
    r.cs = r.ds = r.es = r.ss = psp;
    r.ip = 0x0100;
    r.sp = 0xFFEE;
    r.flags = 0x0202; // interrupts enabled, as DOS leaves them
    return r;
}

namespace {

// Anything that is not an MZ image is loaded whole at PSP:0100, as DEBUG loads .COM programs and
// data files alike (a data file may go past 64 KiB; BX:CX then holds its full size).
LoadResult load_com(x86::Memory& memory, std::span<const uint8_t> file, uint16_t psp) {
    LoadResult result;
    const uint32_t start = x86::Memory::linear(psp, 0x100);
    if (file.size() > x86::Memory::linear(kMemoryTopSegment, 0) - start) {
        result.error = "Insufficient memory";
        return result;
    }
    for (size_t i = 0; i < file.size(); ++i)
        memory.write8(static_cast<uint32_t>(start + i), file[i]);
    result.regs = initial_registers(psp);
    result.regs.sp = 0xFFFE;
    memory.write16(psp, 0xFFFE, 0); // a RET from the program goes to PSP:0000 (INT 20h)
    result.size = static_cast<uint32_t>(file.size());
    result.regs.bx = static_cast<uint16_t>(result.size >> 16);
    result.regs.cx = static_cast<uint16_t>(result.size);
    result.ok = true;
    return result;
}

// MZ header fields (word offsets into the header).
enum : size_t {
    kLastPageBytes = 0x02,
    kPages = 0x04,
    kRelocationCount = 0x06,
    kHeaderParagraphs = 0x08,
    kMinAlloc = 0x0A,
    kInitialSs = 0x0E,
    kInitialSp = 0x10,
    kInitialIp = 0x14,
    kInitialCs = 0x16,
    kRelocationTable = 0x18,
    kMinimumHeader = 0x1C,
};

LoadResult load_exe(x86::Memory& memory, std::span<const uint8_t> file, uint16_t psp) {
    LoadResult result;
    result.executable = true;
    const uint32_t pages = word_at(file, kPages);
    const uint32_t last = word_at(file, kLastPageBytes);
    const uint32_t header = uint32_t{word_at(file, kHeaderParagraphs)} * 16;
    uint32_t file_size = pages * 512 - (last != 0 && pages != 0 ? 512 - last : 0);
    // DOS loads what the header claims, but a file shorter than that only has so many bytes.
    file_size = std::min<uint32_t>(file_size, static_cast<uint32_t>(file.size()));
    const uint32_t relocations = word_at(file, kRelocationCount);
    const uint32_t table = word_at(file, kRelocationTable);
    if (header < kMinimumHeader || header > file_size || table + relocations * 4 > file.size()) {
        result.error = "Invalid EXE header";
        return result;
    }
    const uint32_t image = file_size - header;
    const uint16_t load_segment = static_cast<uint16_t>(psp + 0x10);
    const uint32_t paragraphs = (image + 15) / 16 + word_at(file, kMinAlloc);
    if (load_segment + paragraphs > kMemoryTopSegment) {
        result.error = "Insufficient memory";
        return result;
    }
    const uint32_t base = x86::Memory::linear(load_segment, 0);
    for (uint32_t i = 0; i < image; ++i)
        memory.write8(base + i, file[header + i]);
    for (uint32_t i = 0; i < relocations; ++i) {
        const uint16_t off = word_at(file, table + i * 4);
        const uint16_t seg = static_cast<uint16_t>(word_at(file, table + i * 4 + 2) + load_segment);
        memory.write16(seg, off, static_cast<uint16_t>(memory.read16(seg, off) + load_segment));
    }
    result.regs = initial_registers(psp);
    result.regs.ss = static_cast<uint16_t>(word_at(file, kInitialSs) + load_segment);
    result.regs.sp = word_at(file, kInitialSp);
    result.regs.cs = static_cast<uint16_t>(word_at(file, kInitialCs) + load_segment);
    result.regs.ip = word_at(file, kInitialIp);
    result.size = image;
    result.regs.bx = static_cast<uint16_t>(image >> 16);
    result.regs.cx = static_cast<uint16_t>(image);
    result.ok = true;
    return result;
}

} // namespace

LoadResult load_image(x86::Memory& memory, std::span<const uint8_t> file, uint16_t psp) {
    const bool mz = file.size() >= kMinimumHeader &&
                    ((file[0] == 'M' && file[1] == 'Z') || (file[0] == 'Z' && file[1] == 'M'));
    return mz ? load_exe(memory, file, psp) : load_com(memory, file, psp);
}

LoadResult load_file(x86::Memory& memory, const std::filesystem::path& path, uint16_t psp) {
    LoadResult result;
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        result.error = "cannot read " + path.string() + ": it is a folder";
        result.unreadable = true;
        return result;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        result.error = "File not found";
        return result;
    }
    // One byte more than the free memory tells a program too large from one that just fits.
    const size_t room = x86::Memory::linear(kMemoryTopSegment, 0) - x86::Memory::linear(psp, 0);
    std::vector<uint8_t> bytes(room + 1);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (in.bad()) {
        result.error = "cannot read " + path.string();
        result.unreadable = true;
        return result;
    }
    bytes.resize(static_cast<size_t>(in.gcount()));
    if (bytes.size() > room) {
        result.error = "Insufficient memory";
        return result;
    }
    return load_image(memory, bytes, psp);
}

} // namespace velkor::machine
