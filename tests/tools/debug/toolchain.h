// Test helpers around files and the project's own tools: a scratch folder, and building a
// program with mk and on the way the IDE starts them.
#pragma once

#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace velkor::debug::testing {

namespace fs = std::filesystem;

using velkor::testing::ScratchDir;

inline std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The build's bin folder (mk, on, debug); the test fails when the environment does not name it.
inline std::string bin_dir() {
    const char* bin = std::getenv("VELKOR_BIN_DIR");
    EXPECT_NE(bin, nullptr) << "VELKOR_BIN_DIR names the folder of mk, on and debug";
    return bin == nullptr ? std::string() : std::string(bin);
}

// Runs a shell command in dir; its exit status.
inline int run_in(const fs::path& dir, const std::string& command) {
    const int status = std::system(("cd '" + dir.string() + "' && " + command).c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Assembles dir/NAME.asm with mk and links NAME.exe (or NAME.com) with on.
inline bool build_with_mk_and_on(const fs::path& dir, const std::string& name, bool com = false) {
    const std::string bin = bin_dir();
    if (run_in(dir, "'" + bin + "/mk' '" + bin + "/' " + name + " >/dev/null 2>&1") != 0)
        return false;
    const std::string link =
        com ? "'" + bin + "/on' " + name + ".obj -com" : "'" + bin + "/on' '" + bin + "/' " + name;
    return run_in(dir, link + " >/dev/null 2>&1") == 0;
}

} // namespace velkor::debug::testing
