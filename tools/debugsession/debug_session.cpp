// The session's run loop: before each instruction the goal, the breakpoints and a pause are
// checked and a checkpoint is taken when one is due; after it the machine's stop and the
// watches. Stepping back goes through the history.
#include "debugsession/debug_session.h"

#include "x86/decoder.h"

#include <algorithm>
#include <cstdio>

namespace velkor::debugsession {

namespace {

std::string hex_bytes(const std::vector<uint8_t>& bytes) {
    std::string text;
    char digits[4];
    if (bytes.size() == 1 || bytes.size() == 2 || bytes.size() == 4) {
        // A byte, word or double word: the number, as the memory holds it little-endian.
        for (size_t i = bytes.size(); i-- > 0;) {
            std::snprintf(digits, sizeof digits, "%02X", bytes[i]);
            text += digits;
        }
        return text;
    }
    constexpr size_t kShown = 16;
    for (size_t i = 0; i < bytes.size() && i < kShown; ++i) {
        std::snprintf(digits, sizeof digits, i == 0 ? "%02X" : " %02X", bytes[i]);
        text += digits;
    }
    if (bytes.size() > kShown)
        text += " ...";
    return text;
}

// Whether the instruction at at is a RET, RETF or IRET (after any prefixes).
bool is_return(const x86::Memory& memory, CodeAddress at) {
    for (uint16_t i = 0; i < 4; ++i) {
        const uint8_t byte = memory.read8(at.segment, static_cast<uint16_t>(at.offset + i));
        switch (byte) {
        case 0x26:
        case 0x2E:
        case 0x36:
        case 0x3E:
        case 0x64:
        case 0x65:
        case 0x66:
        case 0x67:
        case 0xF0:
        case 0xF2:
        case 0xF3:
            continue;
        default:
            return byte == 0xC2 || byte == 0xC3 || byte == 0xCA || byte == 0xCB || byte == 0xCF;
        }
    }
    return false;
}

// The INT 21h functions that change files or folders on the host.
bool changes_files(const x86::Registers& r) {
    const uint8_t function = static_cast<uint8_t>(r.ax >> 8);
    switch (function) {
    case 0x39: // make folder
    case 0x3A: // remove folder
    case 0x3C: // create
    case 0x41: // delete
    case 0x56: // rename
        return true;
    case 0x40: // write (a count of 0 cuts the file)
        return r.bx >= 5;
    case 0x43: // set attributes
        return (r.ax & 0xFF) == 1;
    default:
        return false;
    }
}

} // namespace

DebugSession::DebugSession() : DebugSession(std::make_unique<machine::Machine>(), nullptr) {}

DebugSession::DebugSession(machine::Machine& machine) : DebugSession(nullptr, &machine) {}

DebugSession::DebugSession(std::unique_ptr<machine::Machine> owned, machine::Machine* machine)
    : owned_(std::move(owned)), machine_(machine != nullptr ? *machine : *owned_) {
    previous_interrupt_hook_ = machine_.on_interrupt;
    machine_.on_interrupt = [this](uint8_t vector) {
        note_file_change(vector);
        return previous_interrupt_hook_ && previous_interrupt_hook_(vector);
    };
    breakpoint_bits_.assign(x86::Memory::kSize, 0);
}

DebugSession::~DebugSession() {
    machine_.on_interrupt = previous_interrupt_hook_;
}

void DebugSession::note_file_change(uint8_t vector) {
    if (vector != 0x21 || replaying_)
        return;
    // Only DOS's own INT 21h touches the host's files; a program's handler is its code.
    const x86::Memory& memory = machine_.memory();
    if (memory.read16(0, 0x21 * 4) != 0x21 ||
        memory.read16(0, 0x21 * 4 + 2) != machine::kVectorStubSegment)
        return;
    if (changes_files(machine_.regs()))
        last_file_change_ = machine_.instructions();
}

// --- the program ----------------------------------------------------------------------------

bool DebugSession::load(const std::filesystem::path& program, std::string tail, LineMap lines,
                        std::string& error) {
    goal_.reset();
    const machine::LoadResult loaded = machine_.load(program, tail);
    if (!loaded.ok) {
        loaded_ = false;
        history_.clear();
        call_starts_.clear();
        error = loaded.error.empty() ? "the program could not be loaded" : loaded.error;
        return false;
    }
    program_ = program;
    tail_ = std::move(tail);
    loaded_ = true;
    image_segment_ = static_cast<uint16_t>(machine::kPspSegment + (loaded.executable ? 0x10 : 0));
    for (Breakpoint& b : breakpoints_)
        b.hits = 0;
    set_line_map(std::move(lines));
    begin_timeline();
    return true;
}

void DebugSession::set_line_map(LineMap lines) {
    lines_ = std::move(lines);
    // Line breakpoints follow the new map (the source may have been edited and built again).
    for (Breakpoint& b : breakpoints_) {
        if (b.line) {
            const SourceLine line = *b.line;
            place_on_line(b, line.file, line.line);
        }
    }
    rebuild_breakpoint_index();
}

bool DebugSession::restart(std::string& error) {
    if (program_.empty()) {
        error = "no program has been loaded";
        return false;
    }
    LineMap lines = lines_;
    return load(program_, tail_, std::move(lines), error);
}

void DebugSession::stop() {
    goal_.reset();
    machine_.dos().close_files();
    loaded_ = false;
    history_.clear();
    call_starts_.clear();
}

void DebugSession::begin_timeline() {
    history_.clear();
    call_starts_.clear();
    last_file_change_.reset();
    history_.checkpoint(machine_, true);
    next_checkpoint_ = machine_.instructions() + kCheckpointInterval;
    refresh_watches();
}

CodeAddress DebugSession::current_address() const {
    return {machine_.regs().cs, machine_.regs().ip};
}

std::optional<SourceLine> DebugSession::current_line() const {
    return lines_.line_at(current_address());
}

// --- breakpoints and watches ----------------------------------------------------------------

Breakpoint* DebugSession::find_breakpoint(int id) {
    const auto it = std::ranges::find(breakpoints_, id, &Breakpoint::id);
    return it == breakpoints_.end() ? nullptr : &*it;
}

void DebugSession::rebuild_breakpoint_index() {
    std::ranges::fill(breakpoint_bits_, uint8_t{0});
    for (const Breakpoint& b : breakpoints_)
        if (b.enabled)
            for (const CodeAddress& at : b.addresses)
                breakpoint_bits_[at.linear()] = 1;
}

Placement DebugSession::add_breakpoint(CodeAddress at, uint32_t hit_count) {
    Breakpoint b;
    b.id = next_breakpoint_id_++;
    b.addresses = {at};
    b.hit_count = hit_count;
    breakpoints_.push_back(b);
    rebuild_breakpoint_index();
    return {b.id, "breakpoint " + std::to_string(b.id) + " at " + address_text(at)};
}

std::string DebugSession::place_on_line(Breakpoint& b, std::string_view file, int line) {
    b.addresses.clear();
    b.line = SourceLine{std::string(file), line};
    const std::optional<int> next = lines_.next_line_with_code(file, line);
    if (!next)
        return "no code at or after line " + std::to_string(line) + " of " + std::string(file);
    b.line->line = *next;
    b.addresses = lines_.starts_of(file, *next);
    if (*next != line)
        return "line " + std::to_string(line) + " has no code; the breakpoint is on line " +
               std::to_string(*next);
    return {};
}

Placement DebugSession::add_line_breakpoint(std::string_view file, int line, uint32_t hit_count) {
    if (lines_.empty())
        return {0, "the program has no line information: breakpoints go on addresses"};
    Breakpoint b;
    const std::string moved = place_on_line(b, file, line);
    if (b.addresses.empty())
        return {0, moved};
    b.id = next_breakpoint_id_++;
    b.hit_count = hit_count;
    breakpoints_.push_back(b);
    rebuild_breakpoint_index();
    return {b.id, moved.empty() ? "breakpoint " + std::to_string(b.id) + " on line " +
                                      std::to_string(b.line->line)
                                : moved};
}

bool DebugSession::remove_breakpoint(int id) {
    const auto removed =
        std::erase_if(breakpoints_, [id](const Breakpoint& b) { return b.id == id; });
    rebuild_breakpoint_index();
    return removed != 0;
}

bool DebugSession::enable_breakpoint(int id, bool enabled) {
    Breakpoint* b = find_breakpoint(id);
    if (b == nullptr)
        return false;
    b->enabled = enabled;
    rebuild_breakpoint_index();
    return true;
}

bool DebugSession::set_hit_count(int id, uint32_t hit_count) {
    Breakpoint* b = find_breakpoint(id);
    if (b == nullptr)
        return false;
    b->hit_count = hit_count;
    return true;
}

Placement DebugSession::add_watch(CodeAddress at, uint32_t size, std::string name) {
    if (name.empty())
        name = address_text(at);
    if (size == 0)
        return {0, "a watch on " + name + " needs at least one byte"};
    if (size > kMaxWatchSize)
        return {0, "a watch covers at most " + std::to_string(kMaxWatchSize) + " bytes; " + name +
                       " has " + std::to_string(size)};
    // Without the 8086's wrap at 1 MiB: FFFF:0010 and above is no memory the machine has.
    const uint32_t start = (uint32_t{at.segment} << 4) + at.offset;
    if (start + size > x86::Memory::kSize)
        return {0, "a watch on " + name + " (" + std::to_string(size) +
                       " bytes) reaches beyond the 1 MiB of memory the machine has"};
    Watch w;
    w.id = next_watch_id_++;
    w.name = std::move(name);
    w.linear = start;
    w.size = size;
    for (uint32_t i = 0; i < size; ++i)
        w.value.push_back(machine_.memory().read8(start + i));
    watches_.push_back(std::move(w));
    return {watches_.back().id,
            "watch " + std::to_string(watches_.back().id) + " on " + watches_.back().name};
}

bool DebugSession::remove_watch(int id) {
    return std::erase_if(watches_, [id](const Watch& w) { return w.id == id; }) != 0;
}

bool DebugSession::enable_watch(int id, bool enabled) {
    const auto it = std::ranges::find(watches_, id, &Watch::id);
    if (it == watches_.end())
        return false;
    it->enabled = enabled;
    refresh_watches();
    return true;
}

void DebugSession::refresh_watches() {
    for (Watch& w : watches_)
        for (uint32_t i = 0; i < w.size; ++i)
            w.value[i] = machine_.memory().read8(w.linear + i);
}

// --- running --------------------------------------------------------------------------------

StopEvent DebugSession::refused(std::string message) const {
    StopEvent event;
    event.kind = StopKind::Refused;
    event.message = std::move(message);
    return event;
}

StopEvent DebugSession::continue_run(uint64_t budget) {
    return start(Goal{}, budget);
}

StopEvent DebugSession::step_into(uint64_t budget) {
    Goal goal;
    goal.kind = Goal::Kind::Instruction;
    if (const std::optional<SourceLine> line = current_line()) {
        goal.kind = Goal::Kind::Line;
        goal.line = *line;
    }
    return start(std::move(goal), budget);
}

StopEvent DebugSession::step_over(uint64_t budget) {
    Goal goal;
    goal.kind = Goal::Kind::Instruction;
    goal.over = true;
    if (const std::optional<SourceLine> line = current_line()) {
        goal.kind = Goal::Kind::Line;
        goal.line = *line;
    }
    return start(std::move(goal), budget);
}

StopEvent DebugSession::step_out(uint64_t budget) {
    Goal goal;
    goal.kind = Goal::Kind::Out;
    goal.ss = machine_.regs().ss;
    goal.sp = machine_.regs().sp;
    return start(std::move(goal), budget);
}

StopEvent DebugSession::run_to(CodeAddress at, uint64_t budget) {
    Goal goal;
    goal.kind = Goal::Kind::To;
    goal.places = {at.linear()};
    return start(std::move(goal), budget);
}

StopEvent DebugSession::run_to_line(std::string_view file, int line, uint64_t budget) {
    if (lines_.empty())
        return refused("the program has no line information: run to an address");
    const std::optional<int> next = lines_.next_line_with_code(file, line);
    if (!next)
        return refused("no code at or after line " + std::to_string(line) + " of " +
                       std::string(file));
    Goal goal;
    goal.kind = Goal::Kind::To;
    for (const CodeAddress& at : lines_.starts_of(file, *next))
        goal.places.push_back(at.linear());
    return start(std::move(goal), budget);
}

StopEvent DebugSession::resume(uint64_t budget) {
    if (!goal_)
        return refused("nothing to go on with: the last call has ended");
    if (!loaded_)
        return refused("no program is being debugged: load or restart it");
    return drive(budget);
}

StopEvent DebugSession::start(Goal goal, uint64_t budget) {
    if (!loaded_)
        return refused("no program is being debugged: load or restart it");
    if (const auto code = machine_.exit_code()) {
        char text[80];
        std::snprintf(text, sizeof text, "the program has ended (exit code %u): restart it",
                      unsigned{*code});
        return refused(text);
    }
    if (!machine_.fault().empty())
        return refused("the program went wrong (" + machine_.fault() +
                       "): step back or restart it");
    goal_ = std::move(goal);
    const Position from = history_.position(machine_);
    if (call_starts_.size() >= kMaxUndoableCalls)
        call_starts_.erase(call_starts_.begin(),
                           call_starts_.begin() +
                               static_cast<std::ptrdiff_t>(kMaxUndoableCalls / 10));
    call_starts_.push_back(from);
    StopEvent event = drive(budget);
    if (history_.position(machine_) == from)
        call_starts_.pop_back(); // nothing ran: nothing to undo
    return event;
}

void DebugSession::plan_completion() {
    Goal& goal = *goal_;
    const CodeAddress here = current_address();
    const x86::Decoded d = x86::decode(
        [&](uint32_t i) {
            return machine_.memory().read8(here.segment, static_cast<uint16_t>(here.offset + i));
        },
        here.offset, machine_.cpu().level);
    const std::string_view m = d.mnemonic;
    if (d.form == nullptr || !(m == "CALL" || m == "INT" || m == "INTO" || m.starts_with("LOOP")))
        return;
    goal.completing = true;
    goal.after = {here.segment, static_cast<uint16_t>(here.offset + d.length)};
    goal.after_ss = machine_.regs().ss;
    goal.after_sp = machine_.regs().sp;
}

bool DebugSession::goal_reached() const {
    const Goal& goal = *goal_;
    const CodeAddress here = current_address();
    switch (goal.kind) {
    case Goal::Kind::Run:
        return false;
    case Goal::Kind::Instruction:
        return true;
    case Goal::Kind::Line: {
        // Off the line, or back at its first instruction (a loop on one line).
        const std::optional<SourceLine> line = lines_.line_at(here);
        return !line || !(*line == goal.line) || lines_.starts_line(here);
    }
    case Goal::Kind::Out:
        return goal.returned && machine_.regs().ss == goal.ss && machine_.regs().sp > goal.sp;
    case Goal::Kind::To:
        return std::ranges::find(goal.places, here.linear()) != goal.places.end();
    }
    return false;
}

bool DebugSession::at_breakpoint(uint32_t linear, StopEvent& event) {
    bool stops = false;
    for (Breakpoint& b : breakpoints_) {
        if (!b.enabled || std::ranges::none_of(b.addresses, [&](const CodeAddress& at) {
                return at.linear() == linear;
            }))
            continue;
        ++b.hits;
        if (stops || b.hits < std::max<uint32_t>(b.hit_count, 1))
            continue;
        stops = true;
        event.kind = StopKind::Breakpoint;
        event.breakpoint = b.id;
        event.message =
            "breakpoint " + std::to_string(b.id) + " at " + address_text(current_address());
        if (b.hit_count > 1)
            event.message += " (hit " + std::to_string(b.hits) + ")";
    }
    return stops;
}

bool DebugSession::watch_changed(CodeAddress executed_at, StopEvent& event) {
    bool changed = false;
    for (Watch& w : watches_) {
        if (!w.enabled)
            continue;
        const x86::Memory& memory = machine_.memory();
        bool same = true;
        for (uint32_t i = 0; i < w.size && same; ++i)
            same = memory.read8(w.linear + i) == w.value[i];
        if (same)
            continue;
        std::vector<uint8_t> now(w.size);
        for (uint32_t i = 0; i < w.size; ++i)
            now[i] = memory.read8(w.linear + i);
        if (!changed) {
            changed = true;
            event.kind = StopKind::Watch;
            event.watch = w.id;
            event.old_value = w.value;
            event.new_value = now;
            event.changed_at = executed_at;
            event.message = "watch " + std::to_string(w.id) + " (" + w.name + ") changed from " +
                            hex_bytes(w.value) + " to " + hex_bytes(now) + " at " +
                            address_text(executed_at);
        }
        w.value = std::move(now);
    }
    return changed;
}

StopEvent DebugSession::machine_stop(machine::Stop stop) {
    StopEvent event;
    switch (stop) {
    case machine::Stop::Exited:
        event.kind = StopKind::Exited;
        event.exit_code = machine_.exit_code().value_or(0);
        event.message = "exited with code " + std::to_string(event.exit_code);
        break;
    case machine::Stop::Fault:
    case machine::Stop::InvalidOpcode:
        event.kind = StopKind::Fault;
        event.message = machine_.fault();
        break;
    case machine::Stop::WaitingForKey:
        event.kind = StopKind::WaitingForKey;
        event.message = "waiting for a key";
        break;
    case machine::Stop::InputEnded:
        event.kind = StopKind::InputEnded;
        event.message = "the input ended while the program waited for a key";
        break;
    case machine::Stop::Requested:
        event.kind = StopKind::Paused;
        event.message = "paused at " + address_text(current_address());
        break;
    case machine::Stop::None:
    case machine::Stop::Budget:
    case machine::Stop::Halted:
        event.kind = StopKind::StepDone;
        event.message = "stopped at " + address_text(current_address());
        break;
    }
    return event;
}

StopEvent DebugSession::drive(uint64_t budget) {
    Goal& goal = *goal_;
    StopEvent event;
    // In front of the first instruction nothing is checked: a call starts on a breakpoint or
    // its target and goes past it, and resume() goes on from where the checks were done.
    for (uint64_t n = 0;; ++n) {
        const CodeAddress here = current_address();
        const uint32_t linear = here.linear();
        if (n > 0) {
            if (goal.completing && here == goal.after && machine_.regs().ss == goal.after_ss &&
                machine_.regs().sp >= goal.after_sp)
                goal.completing = false;
            if (!goal.completing && goal.executed > 0 && goal_reached()) {
                event.kind = StopKind::StepDone;
                event.message = (goal.kind == Goal::Kind::Out  ? "returned to "
                                 : goal.kind == Goal::Kind::To ? "reached "
                                                               : "stepped to ") +
                                address_text(here);
                goal_.reset();
                return event;
            }
            if (breakpoint_bits_[linear] != 0 && at_breakpoint(linear, event)) {
                goal_.reset();
                return event;
            }
        }
        if (pause_requested_.load(std::memory_order_relaxed) &&
            pause_requested_.exchange(false, std::memory_order_relaxed)) {
            event.kind = StopKind::Paused;
            event.message = "paused at " + address_text(here);
            goal_.reset();
            return event;
        }
        if (n >= budget) {
            event.kind = StopKind::Budget;
            event.message = "still running at " + address_text(here);
            return event;
        }
        if (machine_.instructions() >= next_checkpoint_) {
            history_.checkpoint(machine_);
            next_checkpoint_ = machine_.instructions() + kCheckpointInterval;
        }
        if (goal.over && !goal.completing)
            plan_completion();
        if (goal.kind == Goal::Kind::Out)
            goal.returned = is_return(machine_.memory(), here);
        // Continue without watches: the machine runs stretches and stops itself in front of a
        // breakpoint; a stretch ends at the next checkpoint and is short enough for a pause to
        // be seen at once.
        const bool stretch = goal.kind == Goal::Kind::Run && !goal.over && watches_.empty();
        const uint64_t before = machine_.instructions();
        const machine::Stop stop =
            stretch ? machine_.run_to_marks(
                          std::min({budget - n, next_checkpoint_ - before, kContinueStretch}),
                          breakpoint_bits_)
                    : machine_.run(1);
        if (stretch && machine_.instructions() > before + 1)
            n += machine_.instructions() - before - 1;
        ++goal.executed;
        if (stop != machine::Stop::Budget) {
            event = machine_stop(stop);
            if (event.kind != StopKind::WaitingForKey)
                goal_.reset();
            return event;
        }
        if (!watches_.empty() && watch_changed(here, event)) {
            goal_.reset();
            return event;
        }
    }
}

// --- keys, edits, stepping back -------------------------------------------------------------

void DebugSession::press_key(machine::Key key) {
    if (loaded_)
        history_.press_key(machine_, key);
    else
        machine_.press_key(key);
}

void DebugSession::release_key(uint8_t scan) {
    if (loaded_)
        history_.release_key(machine_, scan);
    else
        machine_.release_key(scan);
}

void DebugSession::machine_changed() {
    refresh_watches();
    if (!loaded_)
        return;
    history_.checkpoint(machine_, true);
    const Position now = history_.position(machine_);
    while (!call_starts_.empty() && call_starts_.back() > now)
        call_starts_.pop_back();
}

bool DebugSession::can_step_back() const {
    const std::optional<Position> earliest = history_.earliest();
    return loaded_ && earliest && machine_.instructions() > earliest->instructions;
}

bool DebugSession::files_written_since() const {
    return last_file_change_ && *last_file_change_ >= machine_.instructions();
}

void DebugSession::set_history_limit(size_t bytes) {
    history_.set_limit(bytes);
}

StopEvent DebugSession::step_back() {
    if (!loaded_)
        return refused("no program is being debugged");
    const std::optional<Position> earliest = history_.earliest();
    while (!call_starts_.empty() && earliest && call_starts_.back() < *earliest)
        call_starts_.clear(); // the history no longer reaches those
    if (call_starts_.empty())
        return refused("nothing to step back to");
    const Position target = call_starts_.back();
    call_starts_.pop_back();
    return go_back(target);
}

StopEvent DebugSession::step_back_instructions(uint64_t count) {
    const std::optional<Position> earliest = history_.earliest();
    if (!loaded_ || !earliest)
        return refused("no program is being debugged");
    const uint64_t now = machine_.instructions();
    Position target = history_.position_at(now - std::min(count, now - earliest->instructions));
    target = std::max(target, *earliest);
    if (target == history_.position(machine_))
        return refused("nothing to step back to");
    while (!call_starts_.empty() && call_starts_.back() > target)
        call_starts_.pop_back();
    return go_back(target);
}

StopEvent DebugSession::go_back(Position target) {
    goal_.reset();
    std::string error;
    replaying_ = true;
    const bool arrived = history_.go_back(machine_, target, error);
    replaying_ = false;
    next_checkpoint_ = machine_.instructions() + kCheckpointInterval;
    refresh_watches();
    if (!arrived)
        return refused("cannot step back: " + error);
    StopEvent event;
    event.kind = StopKind::SteppedBack;
    event.message = "back at " + address_text(current_address()) + ", instruction " +
                    std::to_string(machine_.instructions());
    if (files_written_since())
        event.message += "; files the program wrote later are not rewound";
    return event;
}

} // namespace velkor::debugsession
