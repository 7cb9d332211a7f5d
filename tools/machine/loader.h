// Puts a DOS program into memory the way DOS's loader does: a program segment prefix (PSP) with
// the command tail and two FCBs, then either a .COM image at PSP:0100 or an MZ executable's
// load module after the PSP with its relocations applied. The registers a debugger starts
// with come back with it.
#pragma once

#include "x86/cpu/cpu.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace velkor::machine {

// Where programs go: a small environment block, then the PSP, free memory up to the video
// area at A000h.
inline constexpr uint16_t kEnvironmentSegment = 0x0EE0;
inline constexpr uint16_t kPspSegment = 0x0F00;
inline constexpr uint16_t kMemoryTopSegment = 0xA000;

struct LoadResult {
    bool ok = false;
    std::string error;       // the message DEBUG prints when ok is false
    x86::Registers regs;     // the starting registers
    uint32_t size = 0;       // bytes loaded (BX:CX)
    bool executable = false; // an MZ image, relocated (not a flat copy of the file)
    bool unreadable = false; // the name is a folder or its bytes could not be read
};

// Writes a fresh PSP at psp: INT 20h at 0, memory top, INT 21h/RETF at 50h, the two FCBs parsed
// from the first two words of tail, and the tail itself at 80h (length byte, text, CR).
void build_psp(x86::Memory& memory, uint16_t psp, std::string_view tail);
// Only the command tail and the FCBs (the N command).
void set_command_tail(x86::Memory& memory, uint16_t psp, std::string_view tail);

// The registers DEBUG starts with when no program is named.
x86::Registers initial_registers(uint16_t psp);

// Loads an image held in memory: MZ executables by their signature, anything else as .COM.
LoadResult load_image(x86::Memory& memory, std::span<const uint8_t> file, uint16_t psp);
// Reads no more of the file than DOS memory could hold: a longer one (or an endless device) is
// refused before it is read whole.
LoadResult load_file(x86::Memory& memory, const std::filesystem::path& path, uint16_t psp);

} // namespace velkor::machine
