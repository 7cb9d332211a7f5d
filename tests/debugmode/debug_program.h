// A program built by the project's own mk and on in a scratch folder, with a debug file written
// beside it by hand: each source line ending in ";@" is one instruction, laid out in source
// order from the start of the code (which the linker puts first in the image); the variables and
// procedures are given with their offsets.
#pragma once

#pragma push_macro("slots")
#undef slots
#include "debuginfo/debug_info.h"
#include "debugsession/debug_session.h"
#include "x86/decoder.h"
#pragma pop_macro("slots")

#include "toolchain.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace velkor::testing {

struct DebugSymbol {
    debuginfo::SymbolKind kind;
    std::string name;
    bool inData = false; // else in the code
    std::uint16_t offset = 0;
    std::string type;
    std::uint32_t size = 0, count = 1;
};

// The 1-based line of source holding text; 0 when none does.
inline int LineOf(const std::string& source, const std::string& text) {
    std::istringstream in(source);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number)
        if (line.find(text) != std::string::npos)
            return number;
    return 0;
}

// Writes dir/NAME.asm, builds NAME.exe and, unless withoutDebugFile, NAME.dbg; the program's
// path, empty when the build failed. Procedures in the code are placed at the line that holds
// "NAME PROC" (their first instruction follows).
inline std::filesystem::path BuildDebugProgram(const std::filesystem::path& dir,
                                               const std::string& name, const std::string& source,
                                               std::vector<DebugSymbol> symbols,
                                               bool withoutDebugFile = false) {
    std::ofstream(dir / (name + ".asm")) << source;
    if (!velkor::debug::testing::build_with_mk_and_on(dir, name))
        return {};
    const std::filesystem::path program = dir / (name + ".exe");
    if (withoutDebugFile)
        return program;
    // Load it once to read the code and the data segment that `mov ax,@data` names.
    debugsession::DebugSession session;
    std::string error;
    if (!session.load(program, "", {}, error))
        return {};
    const x86::Memory& memory = session.machine().memory();
    const std::uint16_t cs = session.image_segment();
    debuginfo::DebugInfo info;
    info.files.push_back(name + ".asm");
    std::istringstream in(source);
    std::string text;
    std::uint16_t offset = 0;
    for (int number = 1; std::getline(in, text); ++number) {
        for (DebugSymbol& symbol : symbols)
            if (!symbol.inData && text.find(symbol.name + " PROC") != std::string::npos)
                symbol.offset = offset;
        if (text.find(";@") == std::string::npos)
            continue;
        const x86::Decoded d = x86::decode(
            [&](std::uint32_t k) {
                return memory.read8(cs, static_cast<std::uint16_t>(offset + k));
            },
            offset);
        info.lines.push_back({0, number, 0, offset, static_cast<std::uint32_t>(offset + d.length)});
        offset = static_cast<std::uint16_t>(offset + d.length);
    }
    const auto dataParagraph = static_cast<std::uint16_t>(memory.read16(cs, 1) - cs);
    // _DATA follows the code on a word boundary; its group starts at the paragraph below.
    const auto dataOffset = static_cast<std::uint16_t>(((offset + 1) & ~1) - dataParagraph * 16);
    info.segments.push_back({"_TEXT", "CODE", 0, offset});
    info.segments.push_back({"_DATA", "DATA", dataParagraph, 0x100});
    for (const DebugSymbol& symbol : symbols)
        info.symbols.push_back(
            {symbol.kind, symbol.name, symbol.inData ? dataParagraph : std::uint16_t{0},
             static_cast<std::uint16_t>(symbol.offset + (symbol.inData ? dataOffset : 0)),
             symbol.type, symbol.size, symbol.count});
    std::ofstream out(debuginfo::debug_file_for(program));
    debuginfo::write_debug_info(out, info);
    return program;
}

// Writes the files (name -> text) into dir and builds NAME.exe and NAME.dbg as the IDE does
// (mk -g, then on); the program's path, empty when the build failed.
inline std::filesystem::path
BuildWithDebugInfo(const std::filesystem::path& dir, const std::string& name,
                   const std::vector<std::pair<std::string, std::string>>& files) {
    for (const auto& [file, text] : files)
        std::ofstream(dir / file) << text;
    const std::string bin = velkor::debug::testing::bin_dir();
    using velkor::debug::testing::run_in;
    if (run_in(dir, "'" + bin + "/mk' '" + bin + "/' " + name + " -g >/dev/null 2>&1") != 0 ||
        run_in(dir, "'" + bin + "/on' '" + bin + "/' " + name + " >/dev/null 2>&1") != 0)
        return {};
    return dir / (name + ".exe");
}

// A SMALL-model program with a procedure called in a loop and variables of each kind.
inline const char* const kCountingProgram = R"(.MODEL SMALL
.STACK 100h
.DATA
count DW 5
msg DB 'Hi$'
table DW 1,2,3
big DD 12345678h
.CODE
main PROC
  mov ax,@data   ;@
  mov ds,ax      ;@
  mov cx,3       ;@
  ; three turns
again:
  call bump      ;@
  loop again     ;@
  mov ax,4C00h   ;@
  int 21h        ;@
main ENDP
bump PROC
  inc count      ;@
  ret            ;@
bump ENDP
END main
)";

inline std::vector<DebugSymbol> CountingSymbols() {
    using debuginfo::SymbolKind;
    return {{SymbolKind::Variable, "count", true, 0, "word", 2, 1},
            {SymbolKind::Variable, "msg", true, 2, "byte", 1, 3},
            {SymbolKind::Variable, "table", true, 5, "word", 2, 3},
            {SymbolKind::Variable, "big", true, 11, "dword", 4, 1},
            {SymbolKind::Procedure, "main", false, 0, "near", 0, 1},
            {SymbolKind::Procedure, "bump", false, 0, "near", 0, 1}};
}

} // namespace velkor::testing
