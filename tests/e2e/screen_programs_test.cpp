// Programs that draw on the text screen, read keys or hook the timer, run on the built-in
// machine (through dosrun) and in DOSBox; both final screens must equal NAME.scr, the screen as
// DOS and the BIOS leave it, in the layout of `dosrun -a` (each row's characters, then its
// attributes in hexadecimal). Each source in programs/ is assembled by `mk` and linked by `on`
// at test time, like the two DOS tools that take keys into DOSBox and dump its screen.
#include "dosbox_runner.h"
#include "toolchain.h"

#include <gtest/gtest.h>

#include <fstream>
#include <initializer_list>
#include <map>
#include <memory>
#include <string_view>

using namespace velkor::e2e;
using velkor::debug::testing::build_with_mk_and_on;
using velkor::debug::testing::read_file;
using velkor::debug::testing::run_in;
using velkor::debug::testing::ScratchDir;
namespace fs = std::filesystem;

namespace {

const fs::path kE2e = fs::path(VELKOR_E2E_DIR);

struct ScreenProgram {
    const char* name; // NAME.asm in programs/, its screen in NAME.scr
    // Typed while it runs: the character (dosrun's input; for a key without one, NUL and the
    // scan code) and the scan code a US keyboard sends with it (what KEYIN puts into DOSBox's
    // buffer), written down here rather than taken from the machine, so that a wrong scan code
    // on the machine shows.
    std::vector<std::pair<uint8_t, uint8_t>> keys = {};
    bool com = false; // linked with on -com, run as NAME.com
    // Why DOSBox cannot be the reference for this program at all; it then runs on the machine
    // only, against NAME.scr.
    const char* not_in_dosbox = nullptr;
};

std::string executable(const ScreenProgram& p) {
    return std::string(p.name) + (p.com ? ".com" : ".exe");
}

void PrintTo(const ScreenProgram& p, std::ostream* os) {
    *os << p.name;
}

const std::vector<ScreenProgram> kPrograms = {
    {"biostext"}, // INT 10h 02h, 03h, 06h, 07h, 08h, 09h, 0Ah, 0Eh, 13h; wrap and scroll
    {"biosmore"}, // INT 10h 00h, 03h, 0Fh; 13h with CR LF and past the last row; 09h, 06h, 07h
    {"vidmem"},   // B800:0000 written directly, all 256 attributes
    {"dosout"},   // INT 21h 09h and 02h: tab, backspace, bell, scrolling
    {"box"},      // CP437 line characters through INT 10h 09h
    {"keys",      // INT 16h 00h and 01h, INT 21h 01h, 08h, 0Ah with a correction, 0Bh, 07h, 06h
     {{'K', 0x25},
      {'7', 0x08},
      {'x', 0x2D},
      {'s', 0x1F},
      {'B', 0x30},
      {'o', 0x18},
      {'x', 0x2D},
      {0x08, 0x0E},
      {'b', 0x30},
      {0x0D, 0x1C},
      {'z', 0x2C},
      {'w', 0x11}}},
    {"timer"}, // INT 1Ch hooked, five ticks counted, the vector put back
    {"clock"}, // INT 08h taken over and chained, HLT waits for the ticks
    {"menu",   // .COM: arrow and function keys, INT 21h 0Ah, 40h and 06h
     {{0, 0x50},
      {0, 0x50},
      {0, 0x3B},
      {0, 0x48},
      {0x0D, 0x1C},
      {'j', 0x24},
      {'o', 0x18},
      {'x', 0x2D},
      {0x08, 0x0E},
      {'e', 0x12},
      {0x0D, 0x1C}},
     true},
    {"conline", // Enter and Backspace through INT 21h 01h
     {{0x0D, 0x1C}, {0x08, 0x0E}}},
    {"tabline", // tabs typed into INT 21h 0Ah, and Backspace over one
     {{'a', 0x1E},
      {0x09, 0x0F},
      {'b', 0x30},
      {0x08, 0x0E},
      {0x08, 0x0E},
      {'c', 0x2E},
      {0x0D, 0x1C},
      {'x', 0x2D},
      {0x09, 0x0F},
      {'y', 0x15},
      {0x0D, 0x1C}}},
    {"lineedit", // INT 21h 0Ah typed past the end of its buffer
     {{'a', 0x1E}, {'b', 0x30}, {'c', 0x2E}, {'d', 0x20}, {'e', 0x12}, {0x0D, 0x1C}},
     false,
     "DOS refuses keys once an INT 21h 0Ah buffer is full, until Enter; DOSBox 0.74 goes on "
     "reading after that Enter (with the line exactly full it waits for ever)"},
    {"cancel", // INT 21h 0Ah: Escape cancels the line
     {{'a', 0x1E}, {'b', 0x30}, {0x1B, 0x01}, {'c', 0x2E}, {'d', 0x20}, {0x0D, 0x1C}}},
};

// Where DOSBox (0.74) is known to leave a different screen from what the BIOS and DOS document,
// which the machine and NAME.scr follow. The rows named are left out of the DOSBox comparison
// (their attributes, or their characters too); everything else is compared.
struct KnownDifference {
    const char* program;
    int first_row, last_row;
    bool characters; // the characters differ too, not only the attributes
};
constexpr KnownDifference kDosboxDifferences[] = {
    // When teletype output (INT 10h 0Eh, and DOS console output, which goes through it) scrolls
    // the screen, the BIOS fills the new bottom line with the attribute at the cursor, so a
    // program that coloured the screen keeps its colour; DOSBox fills it with 07h.
    {"dosout", 22, 24, false},   // three lines scrolled in by CR LF on a cyan screen
    {"biostext", 24, 24, false}, // one line scrolled in by text wrapping past the last column
    // In INT 21h 0Ah, Escape is one of DOS's editing keys: it cancels the line (a backslash,
    // and the line starts again below). DOSBox stores it in the buffer as a character, and its
    // console's escape-sequence handling swallows the character typed after it.
    {"cancel", 1, 3, true},
    // INT 21h 01h echoes the character it read; for Enter that is a carriage return, so the
    // cursor goes back to the start of the same line. DOSBox moves on to a new line.
    {"conline", 0, 2, true},
};

constexpr int kRows = 25;

// The rows of a dump that differ, characters and attributes apart, as a readable list; empty
// when the dumps agree. The rows of a known difference are compared only as far as it allows.
std::string differences(const std::string& expected, const std::string& actual,
                        const KnownDifference* known = nullptr) {
    const auto lines = [](const std::string& dump) {
        std::vector<std::string> out;
        std::size_t start = 0;
        for (std::size_t end; (end = dump.find('\n', start)) != std::string::npos; start = end + 1)
            out.push_back(dump.substr(start, end - start));
        return out;
    };
    const std::vector<std::string> want = lines(expected), got = lines(actual);
    if (want.size() != 2 * kRows || got.size() != 2 * kRows)
        return "a dump has " + std::to_string(2 * kRows) + " lines; the expected one has " +
               std::to_string(want.size()) + ", the screen " + std::to_string(got.size()) + ":\n" +
               actual;
    std::string report;
    for (int row = 0; row < kRows; ++row) {
        const bool known_row = known && row >= known->first_row && row <= known->last_row;
        for (const int line : {2 * row, 2 * row + 1}) {
            const bool attributes = line % 2 == 1;
            if (want[line] == got[line] || (known_row && (attributes || known->characters)))
                continue;
            report += "row " + std::to_string(row) + (attributes ? " attributes" : " characters") +
                      "\n  expected: " + want[line] + "\n  got:      " + got[line] + "\n";
        }
    }
    return report;
}

class ScreenPrograms : public ::testing::TestWithParam<ScreenProgram> {
public:
    // Builds every program and the two DOSBox tools once, in one folder.
    static void SetUpTestSuite() {
        dir_ = std::make_unique<ScratchDir>("e2e-screens");
        for (const fs::path& source :
             {kE2e / "dosbox_tools" / "scrdump.asm", kE2e / "dosbox_tools" / "keyin.asm"})
            build(source);
        for (const ScreenProgram& p : kPrograms)
            build(kE2e / "programs" / (std::string(p.name) + ".asm"), p.com);
    }
    static void TearDownTestSuite() {
        dosbox_.reset();
        dir_.reset();
        build_failures_.clear();
    }

protected:
    static void build(const fs::path& source, bool com = false) {
        const std::string name = source.stem().string();
        fs::copy_file(source, dir_->path() / source.filename(),
                      fs::copy_options::overwrite_existing);
        if (!build_with_mk_and_on(dir_->path(), name, com))
            build_failures_[name] = read_file(dir_->path() / (name + ".log")) +
                                    read_file(dir_->path() / (name + ".lng"));
    }

    // All programs in one DOSBox, run the first time a test asks.
    static const DosboxScreens& dosbox_screens() {
        if (!dosbox_) {
            std::vector<ScreenRun> runs;
            for (const ScreenProgram& p : kPrograms)
                if (!p.not_in_dosbox)
                    runs.push_back({executable(p), p.keys});
            dosbox_ = std::make_unique<DosboxScreens>(run_screens_in_dosbox(dir_->path(), runs));
        }
        return *dosbox_;
    }

    // What went wrong building these programs; empty when all of them were built.
    static std::string build_problems(std::initializer_list<std::string> names) {
        std::string problems;
        for (const std::string& name : names)
            if (const auto it = build_failures_.find(name); it != build_failures_.end())
                problems += name + " was not built:\n" + it->second;
        return problems;
    }

    // Where the program's screen is among DOSBox's.
    static std::size_t run_index(const ScreenProgram& p) {
        std::size_t index = 0;
        for (const ScreenProgram& other : kPrograms) {
            if (std::string_view(other.name) == p.name)
                break;
            index += other.not_in_dosbox ? 0 : 1;
        }
        return index;
    }

    std::string expected() const {
        return read_file(kE2e / "programs" / (std::string(GetParam().name) + ".scr"));
    }

    static inline std::unique_ptr<ScratchDir> dir_;
    static inline std::map<std::string, std::string> build_failures_;
    static inline std::unique_ptr<DosboxScreens> dosbox_;
};

} // namespace

TEST_P(ScreenPrograms, OnTheMachine) {
    const ScreenProgram& p = GetParam();
    const std::string name = p.name;
    ASSERT_EQ(build_problems({name}), "");
    std::string typed;
    for (const auto& [character, scan] : p.keys) {
        typed += static_cast<char>(character);
        if (character == 0)
            typed += static_cast<char>(scan);
    }
    std::ofstream(dir_->path() / (name + ".keys"), std::ios::binary) << typed;
    const std::string dosrun = "'" + velkor::debug::testing::bin_dir() + "/dosrun'";
    EXPECT_EQ(run_in(dir_->path(), dosrun + " -q -a -s " + name + ".dump " + executable(p) + " < " +
                                       name + ".keys 2>" + name + ".err"),
              0)
        << read_file(dir_->path() / (name + ".err"));
    EXPECT_EQ(differences(expected(), read_file(dir_->path() / (name + ".dump"))), "");
}

TEST_P(ScreenPrograms, InDosbox) {
    if (find_dosbox().empty())
        GTEST_SKIP() << "DOSBox is not installed (Debian package dosbox); only the machine's "
                        "screens were compared";
    const ScreenProgram& p = GetParam();
    if (p.not_in_dosbox)
        GTEST_SKIP() << "compared on the machine only: " << p.not_in_dosbox;
    ASSERT_EQ(build_problems({p.name, "scrdump", "keyin"}), "");
    ASSERT_LE(p.keys.size(), 15u) << "the BIOS keyboard buffer holds 15 keys";
    const DosboxScreens& run = dosbox_screens();
    const std::optional<std::string>& screen = run.screens.at(run_index(p));
    ASSERT_TRUE(screen.has_value())
        << "no screen dump was written"
        << (run.timed_out ? " (DOSBox did not finish in time: a program waits?)" : "") << "\n"
        << run.log;
    const KnownDifference* known = nullptr;
    for (const KnownDifference& d : kDosboxDifferences)
        if (std::string(d.program) == p.name)
            known = &d;
    EXPECT_EQ(differences(expected(), *screen, known), "");
}

INSTANTIATE_TEST_SUITE_P(Programs, ScreenPrograms, ::testing::ValuesIn(kPrograms),
                         [](const auto& param_info) { return std::string(param_info.param.name); });
