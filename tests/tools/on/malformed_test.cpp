// Malformed objects give errors, never crashes: every truncation and every single-byte change
// (with the checksum repaired, so that the fields themselves are read) of a few valid objects,
// then the inputs the fuzzer found, kept as hex text in fuzz_cases/ and replayed here.
#include "omf/dump.h"
#include "omf/fields.h"
#include "on/exe.h"
#include "on/linker.h"
#include "on/map.h"
#include "on/object.h"
#include "programs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace velkor;
using namespace velkor::on;
using namespace velkor::on::testing;

namespace {

// What the fuzz target does with one input: read it as an object, link it, write the outputs.
// Returns "" on success or the error text.
std::string exercise(const Bytes& input) {
    (void)omf::dump(std::span<const uint8_t>(input));
    std::vector<Module> modules;
    try {
        modules.push_back(parse_object(input, "fuzz.obj"));
    } catch (const omf::Error& e) {
        return e.what();
    }
    Diagnostics diag;
    if (auto p = link(modules, LinkOptions{}, diag)) {
        (void)write_mz(*p);
        (void)write_map(*p);
        (void)write_com(*p, diag);
    }
    return "";
}

void repair_checksums(Bytes& b) {
    std::size_t pos = 0;
    while (pos + 3 <= b.size()) {
        const std::size_t len = b[pos + 1] | b[pos + 2] << 8;
        if (len == 0 || pos + 3 + len > b.size())
            return;
        uint8_t sum = 0;
        for (std::size_t i = pos; i < pos + 3 + len - 1; ++i)
            sum = static_cast<uint8_t>(sum + b[i]);
        b[pos + 3 + len - 1] = static_cast<uint8_t>(-sum);
        pos += 3 + len;
    }
}

std::vector<Bytes> seeds() {
    return {hello_object(), two_part_main(), two_part_print()};
}

} // namespace

TEST(Malformed, EveryTruncationIsAnErrorNamingAnOffset) {
    for (const Bytes& seed : seeds()) {
        for (std::size_t n = 0; n < seed.size(); ++n) {
            const Bytes cut(seed.begin(), seed.begin() + static_cast<std::ptrdiff_t>(n));
            const std::string e = exercise(cut);
            EXPECT_NE(e, "") << "truncated to " << n << " bytes";
            if (n > 0) {
                EXPECT_NE(e.find("offset"), std::string::npos) << e;
            }
        }
    }
}

TEST(Malformed, EverySingleByteChangeIsHandled) {
    int errors = 0, linked = 0;
    for (const Bytes& seed : seeds()) {
        for (std::size_t i = 0; i < seed.size(); ++i) {
            for (uint8_t v : {uint8_t{0x00}, uint8_t{0x7F}, uint8_t{0x80}, uint8_t{0xFF},
                              static_cast<uint8_t>(seed[i] ^ 1)}) {
                Bytes b = seed;
                b[i] = v;
                repair_checksums(b);
                (exercise(b).empty() ? linked : errors)++;
            }
        }
    }
    EXPECT_GT(errors, 0);
    EXPECT_GT(linked, 0);
}

TEST(Malformed, FuzzerFindingsStayFixed) {
    const std::filesystem::path dir = std::filesystem::path(VELKOR_ON_TEST_DIR) / "fuzz_cases";
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".hex")
            continue;
        std::ifstream in(entry.path());
        Bytes bytes;
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#')
                continue;
            std::istringstream words(line);
            std::string w;
            while (words >> w)
                bytes.push_back(static_cast<uint8_t>(std::stoul(w, nullptr, 16)));
        }
        SCOPED_TRACE(entry.path().filename().string());
        exercise(bytes); // must return, whatever it says
        ++count;
    }
    EXPECT_GT(count, 0);
}
