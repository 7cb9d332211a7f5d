// Assembles one MASM-dialect source into an OMF object. assemble() runs passes over the
// LineSource until no symbol moves (a phase error is reported when they never settle), keeps
// the diagnostics of the last pass only (earlier passes see forward references), and writes
// the object when that pass found no error.
#pragma once

#include "mk/line_source.h"
#include "mk/messages.h"

#include <cstdint>
#include <string>
#include <vector>

namespace velkor::mk {

struct Diagnostic {
    int line = 0;
    Msg msg = Msg::SyntaxError;
    std::string argument;
    std::string file;    // an INCLUDE file the line is in; empty for the source itself
    int source_line = 0; // the line of the source itself (the INCLUDE line), for ordering
};

struct ListingLine {
    int line = 0;
    int segment = -1;
    uint32_t offset = 0;
    std::vector<uint8_t> bytes;
    std::string text;
};

struct AssembleOptions {
    std::string module_name; // THEADR name: the source file's name
    bool want_listing = false;
    // Folders searched for INCLUDE files after the including file's folder and the current one.
    std::vector<std::string> include_dirs;
};

struct AssemblyResult {
    std::vector<Diagnostic> diagnostics; // in source order
    std::vector<std::string> notes;      // %OUT texts
    int errors = 0;
    int warnings = 0;
    int passes = 0;
    std::vector<uint8_t> object; // empty when errors > 0
    std::vector<ListingLine> listing;
};

AssemblyResult assemble(LineSource& source, const AssembleOptions& options);

} // namespace velkor::mk
