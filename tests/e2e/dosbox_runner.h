// Runs a DOS program in DOSBox without a display and returns what it printed. The program's
// folder is mounted as C:, the program runs as `PROG.EXE > OUT.TXT` from a generated
// configuration whose [autoexec] ends with `exit`, and a DOSBox that does not finish in time is
// killed with its process group. SDL's dummy video and audio drivers make it headless; when SDL
// cannot start that way and xvfb-run exists, the run is repeated under xvfb-run -a.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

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

} // namespace velkor::e2e
