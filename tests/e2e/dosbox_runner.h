// Runs a DOS program in DOSBox without a display and returns what it printed. The program's
// folder is mounted as C:, the program runs as `PROG.EXE > OUT.TXT` from a generated
// configuration whose [autoexec] ends with `exit`, and a DOSBox that does not finish in time is
// killed with its process group. SDL's dummy video and audio drivers make it headless; when SDL
// cannot start that way and xvfb-run exists, the run is repeated under xvfb-run -a.
//
// For screens, several programs run in one DOSBox (its start-up is most of the time a run
// takes): each on a cleared screen with echo off and its output not redirected, followed by
// SCRDUMP.EXE, which writes the text screen in the layout of `dosrun -a`. Keys for a program are
// put into the BIOS keyboard buffer by KEYIN.EXE just before it starts, so that INT 16h and the
// DOS console read them alike. Both tools are built from tests/e2e/dosbox_tools by the test and
// must be in the folder.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velkor::e2e {

struct DosboxRun {
    bool started = false; // DOSBox was found and ran to its end
    bool timed_out = false;
    std::string output; // OUT.TXT with CR LF turned into LF; empty when it was not written
    bool output_written = false;
    std::string log; // DOSBox's own console output, for failure messages
};

// DOSBox from $VELKOR_DOSBOX or the PATH; empty when there is none.
std::string find_dosbox();

// Runs `program` (an 8.3 name such as HELLO.EXE) found in `folder`.
DosboxRun run_in_dosbox(const std::filesystem::path& folder, const std::string& program,
                        std::chrono::seconds timeout = std::chrono::seconds(60));

struct ScreenRun {
    std::string program; // an 8.3 name in the folder
    // Typed before the program starts, as (character, scan code) pairs; the BIOS buffer holds
    // 15 keys.
    std::vector<std::pair<uint8_t, uint8_t>> keys;
};

struct DosboxScreens {
    bool started = false;
    bool timed_out = false;
    // One per run, in the order given: the dump, or nothing when DOSBox did not get that far.
    std::vector<std::optional<std::string>> screens;
    std::string log;
};

// Runs the programs one after the other in one DOSBox and dumps the screen after each.
DosboxScreens run_screens_in_dosbox(const std::filesystem::path& folder,
                                    const std::vector<ScreenRun>& runs,
                                    std::chrono::seconds timeout = std::chrono::seconds(90));

} // namespace velkor::e2e
