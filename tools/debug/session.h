// One debugging session: the machine (memory, CPU, DOS services), the loaded program and the
// command processor with the classic debugger's commands and messages. It reads command lines
// (and the program's keyboard input) from one input stream and writes everything to one output
// stream, so tests drive it with string streams and main() wires it to stdin and stdout.
#pragma once

#include "debug/command_line.h"
#include "machine/machine.h"
#include "x86/cpu/cpu.h"
#include "x86/decoder.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velkor::debug {

class Session {
public:
    Session(std::istream& in, std::ostream& out);

    // Names a program and its arguments and loads it (the command line of `debug`). False when
    // the name cannot be read at all (a folder): there is nothing to debug.
    bool start(const std::string& program, const std::string& arguments);
    // Prompts and executes commands until Q or the end of the input.
    void run();
    // Executes one command line; false after Q.
    bool execute(std::string_view line);

    x86::Registers& registers() { return machine_.regs(); }
    x86::Memory& memory() { return machine_.memory(); }
    machine::Machine& machine() { return machine_; }
    // Where the program's files are (the current folder unless set).
    void set_working_folder(const std::string& folder) {
        machine_.dos().set_working_folder(folder);
    }
    // Whether lines the program reads with INT 21h/0Ah are shown (see the machine's DosServices).
    void set_echo_lines(bool on) { machine_.dos().set_echo_lines(on); }

    // A G or P that runs this many instructions without stopping gives control back, so that a
    // program that never ends cannot hang the debugger; G continues it.
    static constexpr uint64_t kDefaultRunLimit = 10'000'000;
    void set_run_limit(uint64_t instructions) { run_limit_ = instructions; }

private:
    // Running: the step went well and nothing asks to stop.
    enum class RunEnd : uint8_t {
        Running,
        Breakpoint,
        Terminated,
        Halted,
        InvalidOpcode,
        InputEnded,
        Fault,
        Limit,
    };

    void dispatch(CommandLine& line, char command);
    void assemble(CommandLine& line);
    void compare(CommandLine& line);
    void dump(CommandLine& line);
    void enter(CommandLine& line);
    void fill(CommandLine& line);
    void go(CommandLine& line);
    void hex(CommandLine& line);
    void input(CommandLine& line);
    void load(CommandLine& line);
    void move(CommandLine& line);
    void name(CommandLine& line);
    void output(CommandLine& line);
    void proceed(CommandLine& line);
    void registers_command(CommandLine& line);
    void search(CommandLine& line);
    void trace(CommandLine& line);
    void unassemble(CommandLine& line);
    void write(CommandLine& line);
    void help();

    // The range of D and U: given, "L n" from where the last one stopped, or the default.
    Range continued_range(CommandLine& line, Address next, uint16_t default_segment,
                          uint32_t default_length);
    // The whole program from the named file, with a fresh PSP.
    // False when the program's file cannot be read at all.
    bool load_named_program();
    void reset_machine();
    // Prints the error marker under column (an index into the line after a prompt of
    // prompt_width characters).
    void error_at(size_t column, size_t prompt_width = 1);
    // The next input line; nullopt at the end of the input.
    std::optional<std::string> read_line();
    // Where D, U and A continue by default after a load or a step.
    void reset_listing_positions();

    void show_registers();
    std::string flags_text() const;
    // One instruction line as U and R show it; returns its length in bytes.
    int instruction_line(Address at, bool with_memory_operand);
    // "DS:0010=1234": where the instruction's memory operand is and what it holds; empty when
    // it has none.
    std::string memory_operand_note(const x86::Decoded& d) const;

    // "=addr" in front of T, P and G.
    void start_address(CommandLine& line);
    bool can_run();
    RunEnd run_until(std::span<const Address> breakpoints, uint64_t limit);
    RunEnd step_once();
    // Reports how a run ended: a message, then the registers unless the program ended.
    void report(RunEnd end);
    // T and P: count steps, each shown; a step that ends otherwise stops them.
    void repeat_steps(CommandLine& line, bool step_over);

    uint8_t read8(Address a) const;
    void write8(Address a, uint8_t v);

    std::istream& in_;
    std::ostream& out_;
    machine::Machine machine_;

    std::string file_name_;
    std::string arguments_;
    bool terminated_ = false;
    bool breakpoint_hit_ = false;

    Address next_dump_;
    Address next_unassemble_;
    Address next_assemble_;
    uint64_t run_limit_ = kDefaultRunLimit;
};

} // namespace velkor::debug
