// The visual debugger's session over the DOS machine: a program loaded with its line map,
// breakpoints on addresses and source lines (enabled or not, with a hit count), watches on
// variables, the step kinds (into, over, out, to a place), Continue, Pause from any thread, and
// Step Back through the program's recent past. Every call that runs the program returns a
// StopEvent saying why it stopped. No widgets: the IDE's docks and editor show this state, and
// the classic console can drive the same machine (pass it in, or take machine()).
//
// Threads: one thread drives the session; pause() may be called from any other at any moment
// and ends a running call before its next instruction.
#pragma once

#include "debugsession/history.h"
#include "debugsession/line_map.h"
#include "machine/machine.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velkor::debugsession {

enum class StopKind : uint8_t {
    StepDone,      // a step, Step Out or Run to reached its end
    Breakpoint,    // breakpoint (its id); the program stands in front of its instruction
    Watch,         // a watched value changed (its id, the old and the new bytes)
    Exited,        // the program ended (exit_code)
    Fault,         // the program went wrong: the machine's report with CS:IP
    Paused,        // pause() (or the machine's request_stop())
    WaitingForKey, // the program waits for a key: press_key(), then resume()
    InputEnded,    // it waits for a key and the keyboard's source has no more
    Budget,        // the call's instruction budget ran out: resume() goes on with the same goal
    SteppedBack,   // step_back() arrived
    Refused,       // nothing was run: message says why
};

struct StopEvent {
    StopKind kind = StopKind::StepDone;
    int breakpoint = 0; // the breakpoint's id
    int watch = 0;      // the watch's id
    std::vector<uint8_t> old_value, new_value;
    CodeAddress changed_at; // the instruction that changed the watched value
    uint8_t exit_code = 0;
    // One line for the status bar and the log: "breakpoint 2 at 0F20:0005", "watch 1 (count)
    // changed from 0000 to 0001 at 0F20:0012", "exited with code 0", the fault's report.
    std::string message;
};

struct Breakpoint {
    int id = 0;
    // Where it stops; a breakpoint on a line stops at each run of the line's code.
    std::vector<CodeAddress> addresses;
    std::optional<SourceLine> line; // set for a breakpoint on a source line: the line it is on
    bool enabled = true;
    // It stops on this hit and every later one (0 and 1: every hit).
    uint32_t hit_count = 1;
    uint32_t hits = 0;
};

// What setting a breakpoint or a watch did: its id, or 0 and why not; message also tells
// about a breakpoint that moved to the next line with code.
struct Placement {
    int id = 0;
    std::string message;
};

struct Watch {
    int id = 0;
    std::string name; // what the message calls it: a variable's name or its address
    uint32_t linear = 0;
    uint32_t size = 0;
    std::vector<uint8_t> value; // as last seen
    bool enabled = true;
};

class DebugSession {
public:
    static constexpr uint64_t kNoLimit = UINT64_MAX;
    // A watch covers at most this many bytes (a variable, a string, an array): each is compared
    // after every instruction.
    static constexpr uint32_t kMaxWatchSize = 1024;
    // While running forward, a checkpoint for Step Back every this many instructions.
    static constexpr uint64_t kCheckpointInterval = 100'000;
    // The most instructions a Continue runs between its looks at a pause.
    static constexpr uint64_t kContinueStretch = 10'000;
    // step_back() undoes at most this many calls one by one (Animate at full speed makes a call
    // per step); step_back_instructions() reaches as far as the history does.
    static constexpr size_t kMaxUndoableCalls = 100'000;

    // On a machine of its own.
    DebugSession();
    // On a machine the host owns (the console debugger's), which must outlive the session.
    explicit DebugSession(machine::Machine& machine);
    ~DebugSession();
    DebugSession(const DebugSession&) = delete;
    DebugSession& operator=(const DebugSession&) = delete;

    machine::Machine& machine() { return machine_; }
    const machine::Machine& machine() const { return machine_; }

    // Loads a program with its command tail and its line map (empty: it debugs by address);
    // breakpoints and watches stay. False with the loader's message when it cannot be loaded.
    bool load(const std::filesystem::path& program, std::string tail, LineMap lines,
              std::string& error);
    // The same program from its start again; the line map, breakpoints and watches stay, hit
    // counts start again.
    bool restart(std::string& error);
    // Ends the program: its files are closed and nothing runs until load() or restart().
    void stop();
    bool loaded() const { return loaded_; }
    // Where the program's image starts in memory (after the PSP for an .exe, the PSP itself
    // for a .com): the base that debug information written for the image is relocated by.
    uint16_t image_segment() const { return image_segment_; }
    const LineMap& line_map() const { return lines_; }
    // A line map that comes after loading (read once image_segment() is known); breakpoints on
    // lines are placed again by it.
    void set_line_map(LineMap lines);
    // The source line of CS:IP; nullopt in code without one (the IDE shows disassembly).
    std::optional<SourceLine> current_line() const;
    CodeAddress current_address() const;

    // --- breakpoints and watches ------------------------------------------------------------
    Placement add_breakpoint(CodeAddress at, uint32_t hit_count = 1);
    // On a line without code it goes to the next line with code, and says so.
    Placement add_line_breakpoint(std::string_view file, int line, uint32_t hit_count = 1);
    bool remove_breakpoint(int id);
    bool enable_breakpoint(int id, bool enabled);
    bool set_hit_count(int id, uint32_t hit_count);
    const std::vector<Breakpoint>& breakpoints() const { return breakpoints_; }
    // Stops the run when the size bytes at segment:offset change; refused (id 0) for bytes
    // outside the 1 MiB the machine has, for size 0 and above kMaxWatchSize.
    Placement add_watch(CodeAddress at, uint32_t size, std::string name = {});
    bool remove_watch(int id);
    bool enable_watch(int id, bool enabled);
    const std::vector<Watch>& watches() const { return watches_; }

    // --- running ------------------------------------------------------------------------------
    // Each runs at most budget instructions; a call that used them up returns Budget and
    // resume() goes on towards the same goal (the IDE runs long calls in slices this way).
    StopEvent continue_run(uint64_t budget = kNoLimit);
    // One source line (every address of the line, a macro's expansion too) when CS:IP has one,
    // else one instruction. Cheap: Animate calls it on a timer.
    StopEvent step_into(uint64_t budget = kNoLimit);
    // As step_into(), but a CALL, INT, INTO or LOOP/LOOPcc runs until it comes back to the next
    // instruction with the stack where it was (so recursion does not stop early); a REP string
    // instruction is one step anyway.
    StopEvent step_over(uint64_t budget = kNoLimit);
    // Until the current procedure returns: a RET, RETF or IRET that leaves SP above where it was
    // when Step Out began.
    StopEvent step_out(uint64_t budget = kNoLimit);
    // Until CS:IP reaches at (Run to Cursor); breakpoints on the way stop it first.
    StopEvent run_to(CodeAddress at, uint64_t budget = kNoLimit);
    // Until the first instruction of a line; a line without code means the next one with code.
    StopEvent run_to_line(std::string_view file, int line, uint64_t budget = kNoLimit);
    // Goes on with the call that returned Budget or WaitingForKey.
    StopEvent resume(uint64_t budget = kNoLimit);
    // Ends the running call before its next instruction; from any thread. A pause that comes
    // while nothing runs ends the next call at once (the race of a late click).
    void pause() { pause_requested_.store(true, std::memory_order_relaxed); }

    // A key from the host, written in the journal so that Step Back can undo it and running
    // forward again replays it (keys from the keyboard's source are not journaled).
    void press_key(machine::Key key);
    void release_key(uint8_t scan);
    // The host changed registers, flags or memory (a dock, a console command): the change
    // becomes part of the timeline (stepping back before it undoes it).
    void machine_changed();

    // --- stepping back ------------------------------------------------------------------------
    // Back to where the last call that ran (a step, Continue, Run to) started; calls are
    // undone one by one as long as the history reaches.
    StopEvent step_back();
    // Back by count instructions (to the program's start, or the earliest point kept).
    StopEvent step_back_instructions(uint64_t count);
    bool can_step_back() const;
    // After stepping back: the program wrote to its files later than this point, and the files
    // are as it left them then (they are not rewound).
    bool files_written_since() const;
    uint64_t history_bytes() const { return history_.bytes(); }
    // The most the history takes (History::kDefaultLimit unless set).
    void set_history_limit(size_t bytes);

private:
    struct Goal {
        enum class Kind : uint8_t { Run, Instruction, Line, Out, To } kind = Kind::Run;
        bool over = false;
        SourceLine line;
        uint16_t ss = 0, sp = 0;      // Out: the frame's stack pointer
        std::vector<uint32_t> places; // To: linear addresses
        uint64_t executed = 0;
        // Over: the instruction being run to its end and the stack it must come back to.
        bool completing = false;
        CodeAddress after;
        uint16_t after_ss = 0, after_sp = 0;
        bool returned = false; // Out: the last instruction was a return
    };

    explicit DebugSession(std::unique_ptr<machine::Machine> owned, machine::Machine* machine);
    StopEvent start(Goal goal, uint64_t budget);
    StopEvent drive(uint64_t budget);
    // The goal is reached now, in front of the next instruction.
    bool goal_reached() const;
    // Before an instruction in Over mode: whether it is run to its end, and where that is.
    void plan_completion();
    bool at_breakpoint(uint32_t linear, StopEvent& event);
    bool watch_changed(CodeAddress executed_at, StopEvent& event);
    StopEvent machine_stop(machine::Stop stop);
    StopEvent refused(std::string message) const;
    void rebuild_breakpoint_index();
    // A line breakpoint's addresses from the line map (on the next line with code); the message
    // when it moved or has none.
    std::string place_on_line(Breakpoint& breakpoint, std::string_view file, int line);
    void refresh_watches();
    Breakpoint* find_breakpoint(int id);
    void begin_timeline();
    void note_file_change(uint8_t vector);
    StopEvent go_back(Position target);

    std::unique_ptr<machine::Machine> owned_;
    machine::Machine& machine_;
    std::function<bool(uint8_t)> previous_interrupt_hook_;

    std::filesystem::path program_;
    std::string tail_;
    LineMap lines_;
    bool loaded_ = false;
    uint16_t image_segment_ = 0;

    std::vector<Breakpoint> breakpoints_;
    std::vector<Watch> watches_;
    int next_breakpoint_id_ = 1;
    int next_watch_id_ = 1;
    // One flag per linear address with an enabled breakpoint: the check in front of every
    // instruction is one load.
    std::vector<uint8_t> breakpoint_bits_;

    std::optional<Goal> goal_;
    std::atomic<bool> pause_requested_ = false;

    History history_;
    uint64_t next_checkpoint_ = 0;
    std::vector<Position> call_starts_; // where each call that ran started, for step_back()
    // The instruction count of the last DOS call that changed a file or folder.
    std::optional<uint64_t> last_file_change_;
    bool replaying_ = false;
};

} // namespace velkor::debugsession
