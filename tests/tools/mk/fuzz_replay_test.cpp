// Replays every input the fuzzer once crashed or hung on (fuzz_cases/). Each must assemble to
// a consistent result: the error count matches the error messages, and an object exists
// exactly when there is no error; its listing is written through to the closing counts.
#include "assemble_helpers.h"
#include "mk/listing/listing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace velkor::mk::test {
namespace {

TEST(FuzzCases, EveryFindingAssemblesToAConsistentResult) {
    int replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(VELKOR_FUZZ_CASES)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        AssemblyResult r = assemble_text(text);
        int errors = 0;
        for (const auto& d : r.diagnostics)
            errors += is_warning(d.msg) ? 0 : 1;
        EXPECT_EQ(r.errors, errors) << entry.path();
        EXPECT_EQ(r.errors > 0, r.object.empty()) << entry.path();
        const std::string listing = format_listing(r, {"t.asm", "t.asm", "mk", "now"});
        EXPECT_TRUE(listing.ends_with(" Severe  Errors\n")) << entry.path();
        ++replayed;
    }
    EXPECT_GT(replayed, 0);
}

} // namespace
} // namespace velkor::mk::test
