// The assembly listing in the layout the course books print: page headings, one row per source
// line (offset, the generated values with relocation marks, an INCLUDE or macro marker, the
// source text), each message right after its line, and closing tables of segments, groups and
// symbols with the line, symbol and error counts. A pure function of the assembly result, so
// that the text can be compared whole.
//
// Row layout: " OOOO  <values, wrapped at 22 columns> M <source>", where M is 'C' for a line of
// an INCLUDE file and the nesting digit ('+' past 9) for a macro expansion line. Values: bytes
// as two digits, words and longer values most significant digit first, then " R" when the
// linker relocates the value or " E" when it refers to an external; "----" is a segment value
// the linker fills; a DUP shows as "0010[ 00 ]"; '?' data as "??"; EQU and = lines show
// "= value" instead of an offset.
//
// Pages: 58 lines each (heading included) and 80 columns unless PAGE lines,width says
// otherwise; PAGE alone starts a new page, PAGE + a new section ("Page 2-1"). The heading is
// the banner with the date and time, the TITLE text (or the module name) with the page number,
// and the SUBTTL text.
#pragma once

#include "mk/assembler.h"

#include <string>

namespace velkor::mk {

struct ListingOptions {
    std::string source_name; // as messages name the source file
    std::string module_name; // the heading's title when the source has no TITLE
    std::string banner;
    std::string date_time; // shown in each heading; the caller supplies the clock
};

constexpr int kDefaultPageLines = 58;
constexpr int kDefaultPageWidth = 80;

std::string format_listing(const AssemblyResult& result, const ListingOptions& options);

// "FILE(line): error A2009: Symbol not defined (FOO)", as the command line prints messages;
// FILE is the INCLUDE file the line is in, or source_name.
std::string diagnostic_line(const Diagnostic& d, const std::string& source_name);

} // namespace velkor::mk
