// The machine's run loop: timer ticks from the instruction count, the checks that turn a
// program gone wrong into a report, and the start-up state of DOS.
#include "machine/machine.h"

#include "machine/bios_data.h"
#include "machine/host_time.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <istream>

namespace velkor::machine {

namespace {

// Conventional memory ends at A000h; the video memory and the empty ROM area above it hold no
// code (the BIOS segment F000h holds the machine's own handlers).
constexpr uint32_t kVideoStart = 0xA0000;
constexpr uint32_t kBiosStart = 0xF0000;
constexpr uint32_t kDosAreaEnd = 0x500; // vectors and BIOS data
// The instructions a timer handler may take before it is left to run as ordinary code.
constexpr int kHandlerLimit = 1'000'000;

ClockStart host_now() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    const std::tm tm = local_time(now);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
            static_cast<uint32_t>(tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec)};
}

std::string at_text(const x86::Registers& r) {
    char text[32];
    std::snprintf(text, sizeof text, " at %04X:%04X", r.cs, r.ip);
    return text;
}

} // namespace

std::optional<x86::Cpu> cpu_by_name(std::string_view name) {
    if (name == "8086")
        return x86::Cpu::I8086;
    if (name == "186")
        return x86::Cpu::I186;
    if (name == "286")
        return x86::Cpu::I286;
    if (name == "386")
        return x86::Cpu::I386;
    return std::nullopt;
}

Machine::Machine() : clock_start_(host_now()) {
    cpu_.level = kDefaultCpu;
    cpu_.on_interrupt = [this](x86::Cpu8086& cpu, uint8_t vector) {
        if (on_interrupt && on_interrupt(vector))
            return true;
        if (memory_.read16(0, static_cast<uint16_t>(vector * 4)) == 0 &&
            memory_.read16(0, static_cast<uint16_t>(vector * 4 + 2)) == 0) {
            // DOS leaves no vector at 0000:0000: the table was written over.
            char text[96];
            std::snprintf(text, sizeof text,
                          "INT %02Xh has no handler: the interrupt vector table was overwritten",
                          vector);
            set_fault(text);
            cpu.request_stop();
            return true;
        }
        return dos_.handle(cpu, vector);
    };
    // Ports: the DAC for the palette and the retrace status; other reads float high.
    cpu_.on_in = [this](uint16_t port, int size) {
        if (auto value = video_.port_in(port))
            return uint16_t{*value};
        if (port == 0x60 && port60_) // the last code the keyboard sent, once it sent one
            return uint16_t{*port60_};
        return static_cast<uint16_t>(size == 1 ? 0xFF : 0xFFFF);
    };
    cpu_.on_out = [this](uint16_t port, uint16_t value, int) {
        video_.port_out(port, static_cast<uint8_t>(value));
    };
    reset();
}

void Machine::set_clock_start(const ClockStart& start) {
    clock_start_ = start;
    dos_.set_clock_start(start);
    const uint32_t ticks = static_cast<uint32_t>(uint64_t{start.seconds} * 1193182 / 65536);
    memory_.write16(bios::kSegment, bios::kTickCount, static_cast<uint16_t>(ticks));
    memory_.write16(bios::kSegment, bios::kTickCount + 2, static_cast<uint16_t>(ticks >> 16));
}

void Machine::reset(std::string_view tail) {
    DosServices::reset_vectors(memory_);
    // The timer's handler is code, so that a program that hooks INT 08h can chain to it.
    memory_.write16(0, 0x08 * 4, kTimerHandlerOffset);
    const uint8_t timer_handler[] = {0xCD, 0x1C, 0xCF}; // INT 1Ch; IRET
    for (uint16_t i = 0; i < sizeof timer_handler; ++i)
        memory_.write8(kVectorStubSegment, static_cast<uint16_t>(kTimerHandlerOffset + i),
                       timer_handler[i]);
    for (uint16_t i = 0; i < 0x100; ++i)
        memory_.write8(bios::kSegment, i, 0);
    memory_.write16(bios::kSegment, bios::kEquipment, 0x0021); // a floppy, 80x25 colour
    memory_.write16(bios::kSegment, bios::kMemorySizeKb, 640);
    keyboard_.reset();
    keyboard_.ended = false;
    video_.set_mode(kTextMode);
    set_clock_start(clock_start_);

    dos_.reset(kPspSegment);
    build_psp(memory_, kPspSegment, tail);
    cpu_.regs = initial_registers(kPspSegment);
    cpu_.halted = false;
    instructions_ = 0;
    next_tick_ = kInstructionsPerTick;
    pending_ticks_ = 0;
    keyboard_events_.clear();
    port60_.reset();
    fault_.clear();
    stack_starts_at_zero_ = cpu_.regs.sp == 0;
}

LoadResult Machine::load(const std::filesystem::path& program, std::string_view tail) {
    reset(tail);
    LoadResult loaded = load_file(memory_, program, kPspSegment);
    if (loaded.ok) {
        cpu_.regs = loaded.regs;
        stack_starts_at_zero_ = cpu_.regs.sp == 0;
    }
    return loaded;
}

Machine::State Machine::save_state() const {
    return {.regs = cpu_.regs,
            .halted = cpu_.halted,
            .video = video_.save_state(),
            .keyboard_ended = keyboard_.ended,
            .dos = dos_.save_state(),
            .clock_start = clock_start_,
            .instructions = instructions_,
            .next_tick = next_tick_,
            .pending_ticks = pending_ticks_,
            .keyboard_events = keyboard_events_,
            .port60 = port60_,
            .fault = fault_,
            .stack_starts_at_zero = stack_starts_at_zero_};
}

void Machine::restore_state(const State& state) {
    cpu_.regs = state.regs;
    cpu_.halted = state.halted;
    video_.restore_state(state.video);
    keyboard_.ended = state.keyboard_ended;
    dos_.restore_state(state.dos);
    clock_start_ = state.clock_start;
    instructions_ = state.instructions;
    next_tick_ = state.next_tick;
    pending_ticks_ = state.pending_ticks;
    keyboard_events_ = state.keyboard_events;
    port60_ = state.port60;
    fault_ = state.fault;
    stack_starts_at_zero_ = state.stack_starts_at_zero;
}

void Machine::use_input(std::istream& in) {
    keyboard_.source = [this, &in](bool wait) {
        if (!wait && (in.rdbuf() == nullptr || in.rdbuf()->in_avail() <= 0))
            return false;
        const int c = in.get();
        if (c == std::char_traits<char>::eof()) {
            keyboard_.ended = true;
            return false;
        }
        if (c == '\r' && in.peek() == '\n')
            in.get(); // a CR LF line end is one Enter
        if (c == 0 && in.peek() != std::char_traits<char>::eof()) {
            // NUL and a scan code: a key without a character (cursor and function keys), as
            // INT 16h reports them.
            keyboard_.press({0, static_cast<uint8_t>(in.get())});
            return true;
        }
        keyboard_.press(key_for_character(static_cast<uint8_t>(c)));
        return true;
    };
}

void Machine::set_fault(const std::string& what) {
    if (fault_.empty())
        fault_ = what + at_text(cpu_.regs);
}

void Machine::note_step_fault(x86::StepResult result) {
    if (result != x86::StepResult::AddressFault)
        return;
    char text[96];
    std::snprintf(text, sizeof text,
                  "a 32-bit offset %08X lies beyond the 64 KB of a real-mode segment",
                  cpu_.fault_offset());
    set_fault(text);
}

void Machine::count_instruction() {
    if (++instructions_ < next_tick_)
        return;
    next_tick_ += kInstructionsPerTick;
    // IRQ 0: the BIOS counts the tick, passing midnight as the BIOS does.
    uint32_t ticks = (uint32_t{memory_.read16(bios::kSegment, bios::kTickCount + 2)} << 16) |
                     memory_.read16(bios::kSegment, bios::kTickCount);
    if (++ticks >= bios::kTicksPerDay) {
        ticks = 0;
        memory_.write8(bios::kSegment, bios::kMidnight, 1);
        dos_.next_day();
    }
    memory_.write16(bios::kSegment, bios::kTickCount, static_cast<uint16_t>(ticks));
    memory_.write16(bios::kSegment, bios::kTickCount + 2, static_cast<uint16_t>(ticks >> 16));
    // Ticks that come while interrupts are off wait, as the interrupt controller keeps one.
    pending_ticks_ = 1;
}

void Machine::press_key(Key key) {
    if (keyboard_hooked())
        keyboard_events_.push_back({key.scan, key});
    else
        keyboard_.press(key);
}

void Machine::release_key(uint8_t scan) {
    if (keyboard_hooked())
        keyboard_events_.push_back({static_cast<uint8_t>(scan | 0x80), std::nullopt});
}

bool Machine::keyboard_hooked() const {
    return memory_.read16(0, 0x09 * 4) != 0x09 ||
           memory_.read16(0, 0x09 * 4 + 2) != kVectorStubSegment;
}

void Machine::deliver_interrupt(uint8_t vector, std::optional<Key> bios_key) {
    const x86::Registers before = cpu_.regs;
    cpu_.halted = false;
    cpu_.interrupt(vector);
    // The handler runs until it returns to the interrupted instruction with the stack as it was.
    for (int n = 0; n < kHandlerLimit; ++n) {
        if (cpu_.regs.cs == before.cs && cpu_.regs.ip == before.ip && cpu_.regs.ss == before.ss &&
            cpu_.regs.sp == before.sp)
            return;
        // A keyboard handler that chains to the BIOS's: the BIOS puts the key in the buffer.
        if (bios_key && cpu_.regs.cs == kVectorStubSegment && cpu_.regs.ip == 0x09) {
            keyboard_.press(*bios_key);
            bios_key.reset();
        }
        if (!check_execution_address())
            return;
        const x86::StepResult result = cpu_.step();
        ++instructions_;
        note_step_fault(result);
        if (result != x86::StepResult::Ok || dos_.exit_code || dos_.waiting_for_key ||
            dos_.input_ended || !fault_.empty())
            return;
    }
}

bool Machine::check_execution_address() {
    const uint32_t at = x86::Memory::linear(cpu_.regs.cs, cpu_.regs.ip);
    if (at < kDosAreaEnd) {
        set_fault("execution reached the interrupt vector table and BIOS data area");
        return false;
    }
    if (at >= kVideoStart && at < kBiosStart) {
        set_fault("execution left conventional memory");
        return false;
    }
    return true;
}

void Machine::track_stack(uint16_t ss, uint16_t sp_before) {
    const uint16_t sp = cpu_.regs.sp;
    if (sp == sp_before && cpu_.regs.ss == ss)
        return;
    const bool pushed = cpu_.regs.ss == ss && static_cast<uint16_t>(sp_before - sp) <= 0x100;
    // A push that takes SP down through 0000 wraps around to the top of the segment, over
    // whatever is there; only the first push of a 64 KB stack that starts at SP = 0 may.
    if (pushed && sp > sp_before && !(sp_before == 0 && stack_starts_at_zero_))
        set_fault("the stack wrapped around past SS:0000");
    stack_starts_at_zero_ = sp == 0 && !pushed;
}

Stop Machine::step() {
    if (dos_.waiting_for_key)
        dos_.resume();
    if ((pending_ticks_ != 0 || !keyboard_events_.empty()) && cpu_.flag_set(x86::flag::IF)) {
        if (pending_ticks_ != 0) {
            pending_ticks_ = 0;
            deliver_interrupt(0x08);
        } else {
            // IRQ 1: the program's INT 09h reads the scan code (or break code) from port 60h.
            const KeyboardEvent event = keyboard_events_.front();
            keyboard_events_.pop_front();
            port60_ = event.code;
            deliver_interrupt(0x09, event.key);
        }
        if (dos_.exit_code)
            return Stop::Exited;
        if (!fault_.empty())
            return Stop::Fault;
    }
    if (!check_execution_address())
        return Stop::Fault;
    cpu_.halted = false;
    const uint16_t ss = cpu_.regs.ss, sp = cpu_.regs.sp;
    const x86::StepResult result = cpu_.step();
    count_instruction();
    note_step_fault(result);
    if (result == x86::StepResult::InvalidOpcode) {
        char text[64];
        std::snprintf(text, sizeof text, "invalid instruction (%02X %02X)",
                      memory_.read8(cpu_.regs.cs, cpu_.regs.ip),
                      memory_.read8(cpu_.regs.cs, static_cast<uint16_t>(cpu_.regs.ip + 1)));
        set_fault(text);
        return Stop::InvalidOpcode;
    }
    if (!fault_.empty())
        return Stop::Fault;
    if (dos_.exit_code)
        return Stop::Exited;
    if (dos_.input_ended)
        return Stop::InputEnded;
    if (dos_.waiting_for_key)
        return Stop::WaitingForKey;
    track_stack(ss, sp);
    if (!fault_.empty())
        return Stop::Fault;
    if (result == x86::StepResult::Halted)
        return Stop::Halted;
    if (result == x86::StepResult::Stopped)
        return Stop::Requested;
    return Stop::None;
}

template <bool kMarks> Stop Machine::run_loop(uint64_t budget, const uint8_t* marks) {
    if (dos_.exit_code)
        return Stop::Exited;
    for (uint64_t n = 0; n < budget; ++n) {
        if (stop_requested_.load(std::memory_order_relaxed) &&
            stop_requested_.exchange(false, std::memory_order_relaxed))
            return Stop::Requested;
        if constexpr (kMarks) {
            if (n > 0 && marks[x86::Memory::linear(cpu_.regs.cs, cpu_.regs.ip)] != 0)
                return Stop::Budget;
        }
        Stop stop = step();
        if (stop == Stop::Halted) {
            if (!cpu_.flag_set(x86::flag::IF)) {
                set_fault("HLT with interrupts disabled: the machine would wait forever");
                return Stop::Fault;
            }
            // Waits for the next timer tick: the time until it passes at once.
            n += next_tick_ - instructions_;
            instructions_ = next_tick_ - 1;
            count_instruction();
            stop = Stop::None;
        }
        if (stop != Stop::None)
            return stop;
    }
    return Stop::Budget;
}

Stop Machine::run(uint64_t budget) {
    return run_loop<false>(budget, nullptr);
}

Stop Machine::run_to_marks(uint64_t budget, const std::vector<uint8_t>& marks) {
    return marks.size() >= x86::Memory::kSize ? run_loop<true>(budget, marks.data())
                                              : run_loop<false>(budget, nullptr);
}

} // namespace velkor::machine
