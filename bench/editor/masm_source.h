// Generates realistic MASM teaching sources of a chosen size for the editor
// benchmarks: segments, data definitions with strings, procedures, labelled
// loops, memory operands, comments in Chinese (GBK) and English, CR LF breaks.
#pragma once

#include <cstddef>
#include <string>

namespace velkor::bench {

// Listed words (directives, instructions, registers, operator words) come out
// in upper case when upperCaseWords is set, else in lower case; the same seed
// always gives the same text.
std::string GenerateMasmSource(std::size_t approximateBytes, bool upperCaseWords,
                               unsigned seed = 1);

} // namespace velkor::bench
