// A program built by the project's own mk and on in a scratch folder, loaded into a debug
// session with a line map made from marks in its source.
#pragma once

#include "debugsession/debug_session.h"
#include "toolchain.h"
#include "x86/decoder.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <string>

namespace velkor::debugsession::testing {

inline constexpr machine::ClockStart kClock{2026, 3, 14, 12 * 3600};

// The line of source holding text (1-based); 0 when none does.
inline int line_of(const std::string& source, const std::string& text) {
    std::istringstream in(source);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number)
        if (line.find(text) != std::string::npos)
            return number;
    ADD_FAILURE() << "no line holds " << text;
    return 0;
}

// A line map as debug information will give it, made from the source's marks: a line ending
// marked ";@" is one instruction, ";@n" n instructions (a macro call), laid out in source order
// from offset 0 of the code segment cs.
inline LineMap map_from_marks(const std::string& source, const x86::Memory& memory, uint16_t cs) {
    LineMap map;
    std::istringstream in(source);
    std::string text;
    uint16_t offset = 0;
    for (int number = 1; std::getline(in, text); ++number) {
        const size_t mark = text.find(";@");
        if (mark == std::string::npos)
            continue;
        const bool counted =
            mark + 2 < text.size() && std::isdigit(static_cast<unsigned char>(text[mark + 2]));
        const int count = counted ? std::stoi(text.substr(mark + 2)) : 1;
        const uint16_t begin = offset;
        for (int i = 0; i < count; ++i) {
            const x86::Decoded d = x86::decode(
                [&](uint32_t k) { return memory.read8(cs, static_cast<uint16_t>(offset + k)); },
                offset);
            offset = static_cast<uint16_t>(offset + d.length);
        }
        map.add("PROG.ASM", number, cs, begin, offset);
    }
    return map;
}

class SessionTest : public ::testing::Test {
public:
    SessionTest() : dir_("debugsession") {
        session_.machine().dos().set_mirror(&output_);
        session_.machine().set_clock_start(kClock);
        session_.machine().dos().set_working_folder(dir_.path());
    }

    // Builds and loads the program; with_lines: the line map from its marks.
    void load(const std::string& source, bool with_lines = true) {
        source_ = source;
        std::ofstream(dir_ / "prog.asm") << source;
        ASSERT_TRUE(velkor::debug::testing::build_with_mk_and_on(dir_.path(), "prog"));
        std::string error;
        ASSERT_TRUE(session_.load(dir_ / "prog.exe", "", {}, error)) << error;
        // The code comes first in the image, and the program starts at its first byte.
        ASSERT_EQ(session_.image_segment(), regs().cs);
        ASSERT_EQ(regs().ip, 0) << "the marks count from the code's start";
        if (with_lines)
            session_.set_line_map(map_from_marks(source, session_.machine().memory(), regs().cs));
    }

    int line(const std::string& text) const { return line_of(source_, text); }
    // The source line CS:IP is on; 0 without one.
    int current_line() const {
        const auto at = session_.current_line();
        return at ? at->line : 0;
    }
    // The address of the first instruction of the line holding text.
    CodeAddress address_of(const std::string& text) const {
        const auto starts = session_.line_map().starts_of("PROG.ASM", line(text));
        EXPECT_FALSE(starts.empty()) << text;
        return starts.empty() ? CodeAddress{} : starts.front();
    }
    const x86::Registers& regs() const { return session_.machine().regs(); }
    uint16_t word_at(uint16_t segment, uint16_t offset) const {
        return session_.machine().memory().read16(segment, offset);
    }

    velkor::testing::ScratchDir dir_;
    std::ostringstream output_;
    DebugSession session_;
    std::string source_;
};

} // namespace velkor::debugsession::testing
