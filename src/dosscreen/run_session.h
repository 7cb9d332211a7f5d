// A program run on the DOS machine for the IDE's DOS screen window. The machine runs on a worker
// thread of its own, in slices, as fast as it goes: the window never waits for the program, so
// an endless loop cannot freeze the IDE, and the program is not slowed by painting. (Slices on
// the window's timer would put every slice on the GUI thread; a program that runs long between
// keys would then make the IDE sluggish.) The window reads copies: a picture of the screen taken
// after a slice and the run's status; keys and the stop go in through a queue the worker takes
// between slices (request_stop() reaches it at once).
#pragma once

#include "machine/machine.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace velkor {

// The screen as the program left it after a slice.
struct ScreenPicture {
    bool graphics = false;                   // mode 13h; otherwise text mode 3
    std::vector<machine::Cell> cells;        // text: 80 x 25, row by row
    machine::CursorPosition cursor;          // text: the active page's cursor
    bool cursorVisible = false;              // text
    std::uint16_t cursorShape = 0;           // text: start line high, end line low
    std::vector<std::uint8_t> pixels;        // graphics: 320 x 200, row by row
    std::array<machine::Rgb, 256> palette{}; // graphics: the DAC's colours

    machine::Cell cell(int row, int column) const {
        return cells[static_cast<std::size_t>(row * machine::kTextColumns + column)];
    }
};

// The machine's screen as it is now.
ScreenPicture PictureOf(const machine::Video& video);

// Whether two pictures show the same screen.
bool SameScreen(const ScreenPicture& a, const ScreenPicture& b);

enum class RunState {
    NotStarted,
    Running,
    WaitingForKey, // the program waits in INT 16h or a console read
    Ended,         // the program ended; exitCode
    Stopped,       // the user stopped it
    Faulted,       // it went wrong (or could not be loaded); message says how
};

struct RunStatus {
    RunState state = RunState::NotStarted;
    std::string message;            // in Chinese, for the window's status line
    std::optional<int> exitCode;    // after Ended
    std::uint64_t instructions = 0; // run so far
    bool running() const { return state == RunState::Running || state == RunState::WaitingForKey; }
};

// The report of a run that stopped for `stop`, in Chinese, with CS:IP. `fault` is the machine's
// own account (Machine::fault()), whose place is taken when it names one.
std::string StopReport(machine::Stop stop, const std::string& fault, std::uint16_t cs,
                       std::uint16_t ip, std::optional<int> exitCode, bool resident);

// The executable `name` in folder, found in any letter case as DOS finds it; the exact path
// when there is no such file.
std::filesystem::path FindDosFile(const std::filesystem::path& folder, const std::string& name);

class RunSession {
public:
    RunSession();
    // Stops the program and waits for the worker.
    ~RunSession();
    RunSession(const RunSession&) = delete;
    RunSession& operator=(const RunSession&) = delete;

    // Loads the program with workingFolder as C:\ and starts running it. False when it cannot
    // be loaded: the status then says why (state Faulted) and nothing runs.
    bool start(const std::filesystem::path& program, const std::filesystem::path& workingFolder);

    // Keys from the host, in order: a key pressed, a key let go (heard only by a program that
    // took INT 09h over), the shift states INT 16h/02h reports.
    void pressKey(machine::Key key);
    void releaseKey(std::uint8_t scan);
    void setShiftFlags(std::uint8_t flags);
    // Ends the program at its next instruction, wherever it is.
    void requestStop();

    // Goes up each time a new picture or status is there.
    std::uint64_t generation() const;
    ScreenPicture picture() const;
    RunStatus status() const;
    // Waits until the status is done, at most timeout; true when it is. For tests and
    // scripts; the window never waits.
    bool waitFor(const std::function<bool(const RunStatus&)>& done,
                 std::chrono::milliseconds timeout) const;
    // Until the program waits for a key or no longer runs.
    bool waitUntilSettled(std::chrono::milliseconds timeout) const;

private:
    struct Input {
        enum Kind { Press, Release, Shift } kind;
        machine::Key key;
    };
    void work();
    // Moves the queued input into the machine; true when there was some.
    bool feedInput();
    void publish(RunState state, const std::string& message = {});

    std::unique_ptr<machine::Machine> m_machine;
    std::thread m_worker;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed; // new picture or status
    std::condition_variable m_inputArrived;    // input or a stop for a waiting program
    std::deque<Input> m_input;
    bool m_stopRequested = false;
    ScreenPicture m_picture;
    RunStatus m_status;
    std::uint64_t m_generation = 0;
};

} // namespace velkor
