// libFuzzer target: assembles arbitrary bytes as a source file. Any crash, hang (-timeout),
// sanitizer report or runaway memory is a bug; messages and a non-zero error count are fine.
#include "mk/assembler.h"
#include "mk/line_source.h"
#include "mk/listing/listing.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    velkor::mk::TextSource source("fuzz.asm",
                                  std::string(reinterpret_cast<const char*>(data), size));
    velkor::mk::AssembleOptions options;
    options.module_name = "fuzz.asm";
    options.want_listing = size % 2 == 0; // exercise the listing path too
    velkor::mk::AssemblyResult result = velkor::mk::assemble(source, options);
    if (options.want_listing)
        (void)velkor::mk::format_listing(result, {"fuzz.asm", "fuzz.asm", "mk", "now"});
    return 0;
}
