// The command processor: parsing each command, the listing formats, and running the program.
#include "debug/session.h"

#include "debug/line_assembler.h"
#include "machine/loader.h"
#include "text/text.h"
#include "x86/decoder.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <istream>
#include <ostream>

namespace velkor::debug {

namespace {

std::string hex4(uint16_t v) {
    return text::hex(v, 4);
}

std::string hex2(uint8_t v) {
    return text::hex(v, 2);
}

std::string address_text(Address a) {
    return hex4(a.segment) + ":" + hex4(a.offset);
}

Address advance(Address a, uint32_t by) {
    return {a.segment, static_cast<uint16_t>(a.offset + by)};
}

// The flag pairs in the order R shows them: bit, shown when set, shown when clear.
struct FlagName {
    uint16_t bit;
    const char* set;
    const char* clear;
};
constexpr FlagName kFlagNames[] = {
    {0x0800, "OV", "NV"}, {0x0400, "DN", "UP"}, {0x0200, "EI", "DI"}, {0x0080, "NG", "PL"},
    {0x0040, "ZR", "NZ"}, {0x0010, "AC", "NA"}, {0x0004, "PE", "PO"}, {0x0001, "CY", "NC"},
};

// Instructions that P runs to their end instead of entering.
bool steps_over(const x86::Decoded& d) {
    const std::string_view m = d.mnemonic;
    return d.rep != 0 || m == "CALL" || m == "INT" || m == "INTO" || m.starts_with("LOOP");
}

constexpr uint16_t kDefaultDumpLength = 0x80;
constexpr uint16_t kDefaultUnassembleLength = 0x20;
constexpr size_t kMaxBreakpoints = 10;
constexpr uint32_t kMemoryEnd = 0x100000;

} // namespace

Session::Session(std::istream& in, std::ostream& out) : in_(in), out_(out) {
    machine_.on_interrupt = [this](uint8_t vector) {
        if (vector != 3)
            return false;
        breakpoint_hit_ = true;
        return true;
    };
    machine_.dos().set_mirror(&out);
    machine_.dos().set_note_prefix("debug");
    machine_.use_input(in);
    reset_machine();
}

void Session::reset_machine() {
    machine_.reset(arguments_);
    terminated_ = false;
    reset_listing_positions();
}

bool Session::start(const std::string& program, const std::string& arguments) {
    file_name_ = program;
    arguments_ = arguments;
    return load_named_program();
}

bool Session::load_named_program() {
    const machine::LoadResult loaded = machine_.load(file_name_, arguments_);
    terminated_ = false;
    reset_listing_positions();
    if (!loaded.ok) {
        out_ << loaded.error << "\n";
        return !loaded.unreadable;
    }
    return true;
}

std::optional<std::string> Session::read_line() {
    out_.flush();
    std::string line;
    if (!std::getline(in_, line))
        return std::nullopt;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

void Session::reset_listing_positions() {
    next_dump_ = {machine_.regs().ds, 0x100};
    next_unassemble_ = next_assemble_ = {machine_.regs().cs, machine_.regs().ip};
}

void Session::run() {
    for (;;) {
        out_ << "-";
        const auto line = read_line();
        if (!line) {
            out_ << "\n";
            return;
        }
        if (!execute(*line))
            return;
    }
}

void Session::error_at(size_t column, size_t prompt_width) {
    out_ << std::string(column + prompt_width, ' ') << "^ Error\n";
}

bool Session::execute(std::string_view text) {
    CommandLine line(text);
    if (line.at_end())
        return true;
    const char command = line.peek();
    line.accept(command);
    if (command == 'Q')
        return false;
    try {
        dispatch(line, command);
    } catch (const CommandError& e) {
        error_at(e.column);
    }
    out_.flush();
    return true;
}

void Session::dispatch(CommandLine& line, char command) {
    switch (command) {
    case 'A':
        return assemble(line);
    case 'C':
        return compare(line);
    case 'D':
        return dump(line);
    case 'E':
        return enter(line);
    case 'F':
        return fill(line);
    case 'G':
        return go(line);
    case 'H':
        return hex(line);
    case 'I':
        return input(line);
    case 'L':
        return load(line);
    case 'M':
        return move(line);
    case 'N':
        return name(line);
    case 'O':
        return output(line);
    case 'P':
        return proceed(line);
    case 'R':
        return registers_command(line);
    case 'S':
        return search(line);
    case 'T':
        return trace(line);
    case 'U':
        return unassemble(line);
    case 'W':
        return write(line);
    case '?':
        return help();
    default:
        CommandLine::fail_at(line.position() - 1);
    }
}

uint8_t Session::read8(Address a) const {
    return machine_.memory().read8(a.segment, a.offset);
}

void Session::write8(Address a, uint8_t v) {
    machine_.memory().write8(a.segment, a.offset, v);
}

Range Session::continued_range(CommandLine& line, Address next, uint16_t default_segment,
                               uint32_t default_length) {
    Range r{next, default_length};
    if (line.accept('L')) // "L n" alone: n bytes from where the last listing stopped
        r.length = std::max<uint16_t>(line.number(), 1);
    else if (!line.at_end())
        r = line.range(default_segment, machine_.regs(), default_length);
    line.expect_end();
    r.length = std::min<uint32_t>(r.length, 0x10000u - r.start.offset);
    return r;
}

// --- memory commands ---------------------------------------------------------------------------

void Session::dump(CommandLine& line) {
    Range r = continued_range(line, next_dump_, machine_.regs().ds, kDefaultDumpLength);
    const uint32_t first = r.start.offset;
    const uint32_t last = first + r.length - 1;
    for (uint32_t row = first & ~0xFu; row <= last; row += 16) {
        std::string bytes;
        std::string text;
        for (uint32_t i = 0; i < 16; ++i) {
            const uint32_t at = row + i;
            const bool shown = at >= first && at <= last;
            const uint8_t v = shown ? read8({r.start.segment, static_cast<uint16_t>(at)}) : 0;
            bytes += shown ? hex2(v) : "  ";
            bytes += (i == 7 && shown && at + 1 <= last) ? '-' : ' ';
            if (at <= last)
                text += !shown ? ' ' : (v >= 0x20 && v < 0x7F ? static_cast<char>(v) : '.');
        }
        out_ << address_text({r.start.segment, static_cast<uint16_t>(row)}) << "  " << bytes << "  "
             << text << "\n";
    }
    next_dump_ = advance(r.start, r.length);
}

void Session::enter(CommandLine& line) {
    Address at = line.address(machine_.regs().ds, machine_.regs());
    if (!line.at_end()) {
        for (uint8_t v : line.byte_list()) {
            write8(at, v);
            at = advance(at, 1);
        }
        return;
    }
    // Without a list: show the byte and take replacements for it and the bytes after it from
    // the next line.
    const std::string prompt = address_text(at) + "  " + hex2(read8(at)) + ".";
    out_ << prompt;
    const std::string reply = read_line().value_or("");
    CommandLine values(reply);
    if (values.at_end())
        return;
    try {
        for (uint8_t v : values.byte_list()) {
            write8(at, v);
            at = advance(at, 1);
        }
    } catch (const CommandError& e) {
        error_at(e.column, prompt.size());
    }
}

void Session::fill(CommandLine& line) {
    const Range r = line.range(machine_.regs().ds, machine_.regs(), 0);
    const auto list = line.byte_list();
    for (uint32_t i = 0; i < r.length; ++i)
        write8(advance(r.start, i), list[i % list.size()]);
}

void Session::move(CommandLine& line) {
    const Range r = line.range(machine_.regs().ds, machine_.regs(), 0);
    const Address to = line.address(machine_.regs().ds, machine_.regs());
    line.expect_end();
    std::vector<uint8_t> bytes(r.length);
    for (uint32_t i = 0; i < r.length; ++i)
        bytes[i] = read8(advance(r.start, i));
    for (uint32_t i = 0; i < r.length; ++i)
        write8(advance(to, i), bytes[i]);
}

void Session::compare(CommandLine& line) {
    const Range r = line.range(machine_.regs().ds, machine_.regs(), 0);
    const Address other = line.address(machine_.regs().ds, machine_.regs());
    line.expect_end();
    for (uint32_t i = 0; i < r.length; ++i) {
        const Address a = advance(r.start, i);
        const Address b = advance(other, i);
        if (read8(a) != read8(b))
            out_ << address_text(a) << "  " << hex2(read8(a)) << "  " << hex2(read8(b)) << "  "
                 << address_text(b) << "\n";
    }
}

void Session::search(CommandLine& line) {
    const Range r = line.range(machine_.regs().ds, machine_.regs(), 0);
    const auto list = line.byte_list();
    if (list.size() > r.length)
        return;
    for (uint32_t i = 0; i + list.size() <= r.length; ++i) {
        bool match = true;
        for (size_t k = 0; k < list.size() && match; ++k)
            match = read8(advance(r.start, static_cast<uint32_t>(i + k))) == list[k];
        if (match)
            out_ << address_text(advance(r.start, i)) << "\n";
    }
}

void Session::hex(CommandLine& line) {
    const uint16_t a = line.number();
    const uint16_t b = line.number();
    line.expect_end();
    out_ << hex4(static_cast<uint16_t>(a + b)) << "  " << hex4(static_cast<uint16_t>(a - b))
         << "\n";
}

void Session::input(CommandLine& line) {
    const uint16_t port = line.number();
    line.expect_end();
    out_ << hex2(static_cast<uint8_t>(machine_.cpu().on_in(port, 1))) << "\n";
}

void Session::output(CommandLine& line) {
    const uint16_t port = line.number();
    const size_t at = line.item_start();
    const uint16_t value = line.number();
    if (value > 0xFF)
        CommandLine::fail_at(at);
    line.expect_end();
    machine_.cpu().on_out(port, value, 1);
}

// --- files -------------------------------------------------------------------------------------

void Session::name(CommandLine& line) {
    const std::string text = line.rest();
    const size_t blank = text.find_first_of(" \t");
    file_name_ = text.substr(0, blank);
    arguments_ = blank == std::string::npos ? "" : text.substr(blank);
    machine::set_command_tail(machine_.memory(), machine::kPspSegment, arguments_);
}

void Session::load(CommandLine& line) {
    if (file_name_.empty()) {
        out_ << "File not found\n";
        return;
    }
    if (line.at_end()) {
        load_named_program();
        return;
    }
    // L address: the file's bytes as they are, BX:CX = their count.
    const Address at = line.address(machine_.regs().cs, machine_.regs());
    line.expect_end();
    std::error_code ec;
    if (std::filesystem::is_directory(file_name_, ec)) {
        out_ << "cannot read " << file_name_ << ": it is a folder\n";
        return;
    }
    std::ifstream file(file_name_, std::ios::binary);
    if (!file) {
        out_ << "File not found\n";
        return;
    }
    // Memory ends at 1 MiB: a longer file stops there rather than wrapping onto the vectors.
    const uint32_t base = x86::Memory::linear(at.segment, 0) + at.offset;
    uint32_t count = 0;
    for (char c; base + count < kMemoryEnd && file.get(c); ++count)
        machine_.memory().write8(base + count, static_cast<uint8_t>(c));
    machine_.regs().bx = static_cast<uint16_t>(count >> 16);
    machine_.regs().cx = static_cast<uint16_t>(count);
}

void Session::write(CommandLine& line) {
    Address at{machine_.regs().cs, 0x100};
    if (!line.at_end())
        at = line.address(machine_.regs().cs, machine_.regs());
    line.expect_end();
    if (file_name_.empty()) {
        out_ << "(W)rite error, no destination defined\n";
        return;
    }
    const std::string upper_name = text::to_upper(file_name_);
    if (upper_name.ends_with(".EXE") || upper_name.ends_with(".HEX")) {
        out_ << "EXE and HEX files cannot be written\n";
        return;
    }
    const uint32_t base = x86::Memory::linear(at.segment, 0) + at.offset;
    const uint32_t count = std::min((uint32_t{machine_.regs().bx} << 16) | machine_.regs().cx,
                                    base < kMemoryEnd ? kMemoryEnd - base : 0);
    std::ofstream file(file_name_, std::ios::binary | std::ios::trunc);
    if (!file) {
        out_ << "Access denied\n";
        return;
    }
    char text[40];
    std::snprintf(text, sizeof text, "Writing %05X bytes\n", count);
    out_ << text;
    for (uint32_t i = 0; i < count; ++i)
        file.put(static_cast<char>(machine_.memory().read8(base + i)));
}

// --- registers and listings --------------------------------------------------------------------

std::string Session::flags_text() const {
    std::string text;
    for (const FlagName& f : kFlagNames) {
        if (!text.empty())
            text += ' ';
        text += (machine_.regs().flags & f.bit) ? f.set : f.clear;
    }
    return text;
}

void Session::show_registers() {
    const x86::Registers& r = machine_.regs();
    out_ << "AX=" << hex4(r.ax) << "  BX=" << hex4(r.bx) << "  CX=" << hex4(r.cx)
         << "  DX=" << hex4(r.dx) << "  SP=" << hex4(r.sp) << "  BP=" << hex4(r.bp)
         << "  SI=" << hex4(r.si) << "  DI=" << hex4(r.di) << "\n";
    out_ << "DS=" << hex4(r.ds) << "  ES=" << hex4(r.es) << "  SS=" << hex4(r.ss)
         << "  CS=" << hex4(r.cs) << "  IP=" << hex4(r.ip) << "   " << flags_text() << "\n";
    instruction_line({r.cs, r.ip}, true);
    next_unassemble_ = next_assemble_ = {r.cs, r.ip};
}

std::string Session::memory_operand_note(const x86::Decoded& d) const {
    const x86::Registers& r = machine_.regs();
    for (int i = 0; i < d.operand_count; ++i) {
        const x86::DecodedOperand& op = d.operands[static_cast<size_t>(i)];
        if (op.kind != x86::OperandKind::Memory || d.mnemonic == "LEA")
            continue;
        uint32_t full_offset = static_cast<uint32_t>(op.displacement);
        if (op.base != x86::Register::None)
            full_offset += x86::get_register32(r, op.base);
        if (op.index != x86::Register::None)
            full_offset += x86::get_register32(r, op.index) * op.scale;
        if (op.address32 && full_offset > 0xFFFF)
            return ""; // beyond the segment: the step reports it
        const auto offset = static_cast<uint16_t>(full_offset);
        x86::Register seg = d.segment_override;
        const bool stack_base = op.base == x86::Register::BP || op.base == x86::Register::EBP ||
                                op.base == x86::Register::ESP;
        if (seg == x86::Register::None)
            seg = stack_base ? x86::Register::SS : x86::Register::DS;
        const uint16_t segment = x86::get_register(r, seg);
        const auto word_at = [&](int k) {
            return hex4(machine_.memory().read16(segment, static_cast<uint16_t>(offset + k)));
        };
        return std::string(x86::register_name(seg)) + ":" + hex4(offset) + "=" +
               (op.size == 1   ? hex2(machine_.memory().read8(segment, offset))
                : op.size == 4 ? word_at(2) + word_at(0)
                               : word_at(0));
    }
    return "";
}

int Session::instruction_line(Address at, bool with_memory_operand) {
    const auto fetch = [&](uint32_t i) { return read8(advance(at, i)); };
    const x86::Decoded d = x86::decode_for_listing(fetch, at.offset, machine_.cpu().level);
    const int length = std::max<int>(d.length, 1);
    std::string bytes;
    for (int i = 0; i < length; ++i)
        bytes += hex2(fetch(static_cast<uint32_t>(i)));
    bytes.resize(std::max<size_t>(bytes.size() + 1, 14), ' ');
    std::string text = x86::format_debug(d);
    const size_t blank = text.find(' ');
    if (blank != std::string::npos) {
        std::string mnemonic = text.substr(0, blank);
        mnemonic.resize(std::max<size_t>(mnemonic.size() + 1, 8), ' ');
        text = mnemonic + text.substr(blank + 1);
    }
    std::string shown = address_text(at) + " " + bytes + text;
    if (const std::string note = with_memory_operand ? memory_operand_note(d) : ""; !note.empty()) {
        // Right-aligned at the end of the line, as the classic R shows it.
        shown.resize(std::max<size_t>(shown.size() + 1, 79 - note.size()), ' ');
        shown += note;
    }
    out_ << shown << "\n";
    return length;
}

void Session::registers_command(CommandLine& line) {
    if (line.at_end())
        return show_registers();
    const std::string which = text::to_upper(line.rest());
    if (which == "F") {
        out_ << flags_text() << "  -";
        const std::string reply = text::to_upper(read_line().value_or(""));
        uint16_t flags = machine_.regs().flags;
        for (size_t pos = reply.find_first_not_of(" ,\t"); pos != std::string::npos;
             pos = reply.find_first_not_of(" ,\t", pos + 2)) {
            const std::string word = reply.substr(pos, 2);
            const auto named =
                std::find_if(std::begin(kFlagNames), std::end(kFlagNames),
                             [&](const FlagName& f) { return word == f.set || word == f.clear; });
            if (named == std::end(kFlagNames)) {
                out_ << "bf Error\n";
                return;
            }
            flags = static_cast<uint16_t>(word == named->set ? (flags | named->bit)
                                                             : (flags & ~named->bit));
        }
        machine_.regs().flags = flags;
        return;
    }
    uint16_t* reg = register_by_name(machine_.regs(), which);
    if (reg == nullptr) {
        out_ << "br Error\n";
        return;
    }
    out_ << (which == "PC" ? "IP" : which) << " " << hex4(*reg) << "\n:";
    const std::string reply = read_line().value_or("");
    CommandLine value(reply);
    if (value.at_end())
        return;
    try {
        const uint16_t v = value.number();
        value.expect_end();
        *reg = v;
    } catch (const CommandError& e) {
        error_at(e.column);
    }
}

void Session::unassemble(CommandLine& line) {
    const Range r =
        continued_range(line, next_unassemble_, machine_.regs().cs, kDefaultUnassembleLength);
    uint32_t done = 0;
    while (done < r.length)
        done += static_cast<uint32_t>(instruction_line(advance(r.start, done), false));
    next_unassemble_ = advance(r.start, done);
}

void Session::assemble(CommandLine& line) {
    if (!line.at_end())
        next_assemble_ = line.address(machine_.regs().cs, machine_.regs());
    line.expect_end();
    for (;;) {
        const std::string prompt = address_text(next_assemble_) + " ";
        out_ << prompt;
        const auto text = read_line();
        if (!text) {
            out_ << "\n";
            return;
        }
        if (text->find_first_not_of(" \t") == std::string::npos)
            return;
        const auto result = assemble_line(*text, next_assemble_.offset);
        if (const auto* failure = std::get_if<AssembleFailure>(&result)) {
            error_at(failure->column, prompt.size());
            continue;
        }
        for (uint8_t b : std::get<std::vector<uint8_t>>(result)) {
            write8(next_assemble_, b);
            next_assemble_ = advance(next_assemble_, 1);
        }
    }
}

// --- running -----------------------------------------------------------------------------------

void Session::start_address(CommandLine& line) {
    if (line.accept('='))
        machine_.regs().ip = line.address(machine_.regs().cs, machine_.regs()).offset;
}

bool Session::can_run() {
    if (!terminated_)
        return true;
    out_ << "Program terminated; reload it with L\n";
    return false;
}

Session::RunEnd Session::step_once() {
    breakpoint_hit_ = false;
    // After a HLT, the debugger resumes at the next instruction.
    const machine::Stop stop = machine_.step();
    if (breakpoint_hit_ && stop == machine::Stop::None)
        return RunEnd::Breakpoint;
    switch (stop) {
    case machine::Stop::None:
    case machine::Stop::Budget:
        return RunEnd::Running;
    case machine::Stop::Exited:
        return RunEnd::Terminated;
    case machine::Stop::InputEnded:
    case machine::Stop::WaitingForKey:
        return RunEnd::InputEnded;
    case machine::Stop::Halted:
        return RunEnd::Halted;
    case machine::Stop::InvalidOpcode:
        return RunEnd::InvalidOpcode;
    case machine::Stop::Fault:
        return RunEnd::Fault;
    case machine::Stop::Requested:
        return RunEnd::Breakpoint;
    }
    return RunEnd::Running;
}

Session::RunEnd Session::run_until(std::span<const Address> breakpoints, uint64_t limit) {
    // INT 3 bytes at the breakpoints for the run; the original bytes come back afterwards.
    std::vector<uint8_t> saved;
    for (const Address& b : breakpoints) {
        saved.push_back(read8(b));
        write8(b, 0xCC);
    }
    RunEnd end = RunEnd::Limit;
    for (uint64_t n = 0; n < limit; ++n) {
        end = step_once();
        if (end != RunEnd::Running)
            break;
    }
    if (end == RunEnd::Running)
        end = RunEnd::Limit;
    for (size_t i = breakpoints.size(); i-- > 0;)
        write8(breakpoints[i], saved[i]);
    if (end == RunEnd::Breakpoint) {
        // Stopped by one of ours: the CPU went past the INT 3; come back to the instruction.
        const Address hit{machine_.regs().cs, static_cast<uint16_t>(machine_.regs().ip - 1)};
        for (const Address& b : breakpoints)
            if (x86::Memory::linear(b.segment, b.offset) ==
                x86::Memory::linear(hit.segment, hit.offset))
                machine_.regs().ip = hit.offset;
    }
    return end;
}

void Session::report(RunEnd end) {
    machine_.dos().finish_line();
    switch (end) {
    case RunEnd::Terminated:
        terminated_ = true;
        out_ << "Program terminated normally (" << hex2(*machine_.exit_code()) << ")\n";
        return;
    case RunEnd::InputEnded:
        out_ << "Program stopped: the input ended while it waited for a key\n";
        break;
    case RunEnd::Limit:
        out_ << "Program stopped after " << run_limit_ << " instructions (G continues)\n";
        break;
    case RunEnd::InvalidOpcode:
        out_ << "Invalid instruction\n";
        break;
    case RunEnd::Fault:
        out_ << "Program stopped: " << machine_.fault() << "\n";
        break;
    case RunEnd::Running:
    case RunEnd::Breakpoint:
    case RunEnd::Halted:
        break;
    }
    show_registers();
}

void Session::go(CommandLine& line) {
    start_address(line);
    std::vector<Address> breakpoints;
    while (!line.at_end()) {
        const size_t at = line.item_start();
        breakpoints.push_back(line.address(machine_.regs().cs, machine_.regs()));
        if (breakpoints.size() > kMaxBreakpoints)
            CommandLine::fail_at(at);
    }
    if (!can_run())
        return;
    report(run_until(breakpoints, run_limit_));
}

void Session::trace(CommandLine& line) {
    repeat_steps(line, false);
}

void Session::proceed(CommandLine& line) {
    repeat_steps(line, true);
}

void Session::repeat_steps(CommandLine& line, bool step_over) {
    start_address(line);
    const uint16_t count = line.optional_number().value_or(1);
    line.expect_end();
    if (!can_run())
        return;
    for (uint16_t i = 0; i < count; ++i) {
        const Address here{machine_.regs().cs, machine_.regs().ip};
        const x86::Decoded d = x86::decode([&](uint32_t k) { return read8(advance(here, k)); },
                                           here.offset, machine_.cpu().level);
        RunEnd end = RunEnd::Running;
        if (step_over && d.form != nullptr && steps_over(d)) {
            // Run to the instruction after it, however long the call or loop takes.
            const Address after = advance(here, d.length);
            end = run_until(std::span<const Address>(&after, 1), run_limit_);
            if (end == RunEnd::Breakpoint && machine_.regs().cs == after.segment &&
                machine_.regs().ip == after.offset)
                end = RunEnd::Running;
        } else {
            end = step_once();
        }
        report(end);
        if (end != RunEnd::Running)
            return;
    }
}

void Session::help() {
    out_ << "assemble     A [address]\n"
            "compare      C range address\n"
            "dump         D [range]\n"
            "enter        E address [list]\n"
            "fill         F range list\n"
            "go           G [=address] [addresses]\n"
            "hex          H value1 value2\n"
            "input        I port\n"
            "load         L [address]\n"
            "move         M range address\n"
            "name         N [pathname] [arglist]\n"
            "output       O port byte\n"
            "proceed      P [=address] [number]\n"
            "quit         Q\n"
            "register     R [register]\n"
            "search       S range list\n"
            "trace        T [=address] [number]\n"
            "unassemble   U [range]\n"
            "write        W [address]\n";
}

} // namespace velkor::debug
