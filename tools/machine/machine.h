// The DOS machine: the x86 engine (a 386 in real mode unless told otherwise), 1 MiB of memory laid
// out as DOS leaves it (interrupt vectors, BIOS data area, a program's PSP), the timer, the
// keyboard buffer, the display and the DOS and BIOS services, as one object without a host clock or
// a display of its own.
//
// Time is the instruction count: every kInstructionsPerTick instructions the timer ticks, the
// BIOS tick count at 0040:006C goes up and IRQ 0 reaches INT 08h (and through it INT 1Ch) as
// soon as interrupts are enabled, so that a run is reproducible to the byte.
//
// Driving it: load() a program, then step() one instruction at a time (debug) or run() with an
// instruction budget (a window runs slices and paints video() between them; a headless run
// gives one large budget). request_stop() may be called from any thread and ends the current
// run() at the next instruction. Keys come in through press_key() or the keyboard's source.
#pragma once

#include "machine/dos_services.h"
#include "machine/keyboard.h"
#include "machine/loader.h"
#include "machine/video.h"
#include "x86/cpu/cpu.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velkor::machine {

// Why step() or run() gave control back.
enum class Stop : uint8_t {
    None,          // step(): the instruction went well
    Budget,        // run(): the instruction budget is used up; the program goes on when run again
    Exited,        // the program ended (exit_code())
    WaitingForKey, // the program waits for a key: press one and run again
    InputEnded,    // it waits for a key and the key source has no more
    Halted,        // HLT (step() only; run() waits for the next timer tick instead)
    InvalidOpcode, // no instruction at CS:IP; fault() says where
    Fault,         // the program went wrong in a way the machine caught; fault() says how
    Requested,     // request_stop() or a hook asked to stop
};

// The processor a run emulates, by the name a command line gives it ("8086", "186", "286",
// "386"); nullopt for another word.
std::optional<x86::Cpu> cpu_by_name(std::string_view name);

class Machine {
public:
    // About 364,000 instructions per emulated second: a 4.77 MHz PC's pace, give or take, so
    // that delay loops written for one last about as long.
    static constexpr uint64_t kInstructionsPerTick = 20'000;
    // The code of the default INT 08h handler (INT 1Ch, IRET) in the BIOS segment.
    static constexpr uint16_t kTimerHandlerOffset = 0x0100;
    // Programs run on a 386 in real mode, as on the PCs the course's students have: every
    // instruction mk assembles runs. cpu().level chooses another processor (tests of the 8086's
    // own behaviour, `debug --cpu 8086`).
    static constexpr x86::Cpu kDefaultCpu = x86::Cpu::I386;

    Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    x86::Memory& memory() { return memory_; }
    const x86::Memory& memory() const { return memory_; }
    x86::Cpu8086& cpu() { return cpu_; }
    x86::Registers& regs() { return cpu_.regs; }
    const x86::Registers& regs() const { return cpu_.regs; }
    Video& video() { return video_; }
    const Video& video() const { return video_; }
    Keyboard& keyboard() { return keyboard_; }
    DosServices& dos() { return dos_; }

    // DOS as it is before a program starts: vectors, BIOS data area, text mode 3, an empty
    // keyboard buffer, the tick count of the clock's start, a PSP with tail at kPspSegment and
    // the registers DEBUG starts with. Program memory itself is left as it is.
    void reset(std::string_view tail = {});
    // reset(), then the program; the registers it starts with when the load went well.
    LoadResult load(const std::filesystem::path& program, std::string_view tail = {});

    // Each character of in is a key (LF and CR are Enter; NUL and a byte are the key without a
    // character with that scan code, "\0H" is Up): the keyboard's source for a headless run and
    // for debug, which share the stream with their own reading.
    void use_input(std::istream& in);
    // A key pressed on the host: into the BIOS buffer, as INT 09h puts it there, or, when the
    // program took INT 09h over, delivered to its handler as IRQ 1 with the scan code at port
    // 60h (chaining to the old vector puts the key in the buffer).
    void press_key(Key key);
    // A key let go: only a program that took INT 09h over hears it (the break code, scan | 80h).
    void release_key(uint8_t scan);
    void set_clock_start(const ClockStart& start);

    // One instruction; a timer tick that is due is delivered first and its handler runs whole
    // (as under a debugger's trace, which does not stop inside interrupts).
    Stop step();
    // Instructions until something stops the program, at most budget of them.
    Stop run(uint64_t budget);
    // As run(), but gives control back (Stop::Budget) in front of an instruction whose linear
    // address CS:IP is marked non-zero in marks (1 MiB of bytes); the first instruction is not
    // checked, so that a run can start on a mark. A debugger's Continue runs this way.
    Stop run_to_marks(uint64_t budget, const std::vector<uint8_t>& marks);
    // Ends the current run() before its next instruction, or the next run() before its first
    // when none is running; safe from any thread.
    void request_stop() { stop_requested_.store(true, std::memory_order_relaxed); }

    uint64_t instructions() const { return instructions_; }
    std::optional<uint8_t> exit_code() const { return dos_.exit_code; }
    // What went wrong, with CS:IP, after Stop::Fault or Stop::InvalidOpcode.
    const std::string& fault() const { return fault_; }

    // Asked first for every interrupt (debug takes INT 3 here); true when it handled it.
    std::function<bool(uint8_t vector)> on_interrupt;

    // A key for a program's own INT 09h handler that has not reached it yet.
    struct KeyboardEvent {
        uint8_t code; // scan code, or break code
        std::optional<Key> key;
        bool operator==(const KeyboardEvent&) const = default;
    };
    // Everything a running program changes besides memory: registers, devices, services, the
    // clock and the interrupts still to come. The host's settings (key source, mirror, hooks,
    // CPU level) are not part of it. With memory it is the whole machine (Snapshot); a host that
    // keeps many states keeps memory its own way (by pages that did not change, say).
    struct State {
        x86::Registers regs; // whole, whatever registers the CPU has
        bool halted = false;
        Video::State video;
        bool keyboard_ended = false;
        DosServices::State dos;
        ClockStart clock_start;
        uint64_t instructions = 0, next_tick = 0;
        uint32_t pending_ticks = 0;
        std::deque<KeyboardEvent> keyboard_events;
        std::optional<uint8_t> port60;
        std::string fault;
        bool stack_starts_at_zero = false;
        bool operator==(const State&) const = default;
    };
    State save_state() const;
    // Back to a saved state. Files the program opened since are closed and those it closed are
    // opened again at their positions; what it wrote into them stays written.
    void restore_state(const State& state);
    struct Snapshot {
        State state;
        x86::Memory memory;
        bool operator==(const Snapshot&) const = default;
    };
    Snapshot snapshot() const { return {save_state(), memory_}; }
    void restore(const Snapshot& snapshot) {
        memory_ = snapshot.memory;
        restore_state(snapshot.state);
    }

private:
    template <bool kMarks> Stop run_loop(uint64_t budget, const uint8_t* marks);
    // Counts the instruction and ticks the timer when its time has come.
    void count_instruction();
    // Delivers an interrupt from a device and runs its handler whole; bios_key is what the
    // BIOS's keyboard handler stores if the program's handler chains to it.
    void deliver_interrupt(uint8_t vector, std::optional<Key> bios_key = std::nullopt);
    bool keyboard_hooked() const;
    bool check_execution_address();
    void track_stack(uint16_t ss, uint16_t sp_before);
    void set_fault(const std::string& what);
    // The fault text of an engine result that is one (a 32-bit offset beyond the segment).
    void note_step_fault(x86::StepResult result);

    x86::Memory memory_;
    x86::Cpu8086 cpu_{memory_};
    Video video_{memory_};
    Keyboard keyboard_{memory_};
    DosServices dos_{memory_, video_, keyboard_};
    ClockStart clock_start_;

    uint64_t instructions_ = 0;
    uint64_t next_tick_ = kInstructionsPerTick;
    uint32_t pending_ticks_ = 0;
    // Keys for a program's own INT 09h handler, in the order they happened.
    std::deque<KeyboardEvent> keyboard_events_;
    std::optional<uint8_t> port60_;
    std::atomic<bool> stop_requested_ = false;
    std::string fault_;
    // SP is 0 because the stack was set up so (a 64 KB stack), not because pushes ran it down.
    bool stack_starts_at_zero_ = false;
};

} // namespace velkor::machine
