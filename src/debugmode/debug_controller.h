// DebugController: the debugging mode's decisions, without widgets. It owns the classic
// console (debug::Session, for the command line dock) and the debug session on the console's
// machine, so that the docks, the editor's markers and the console all see one program. Runs go
// in slices (runSlice()) that the window calls from a timer: the window never waits for the
// program, and Pause ends the slice that runs. The rest are models the docks show: registers
// with the ones that changed, memory rows from an address expression, the stack with return
// addresses named, the program's variables by type, and the code around CS:IP.
#pragma once

#include "debugmode/number_format.h"

// The machine's headers name a variable `slots`, which Qt's keyword macro would swallow.
#pragma push_macro("slots")
#undef slots
#include "debug/session.h"
#include "debugsession/debug_session.h"
#pragma pop_macro("slots")

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace velkor {

using debugsession::CodeAddress;

enum class RunKind { Continue, StepInto, StepOver, StepOut, RunToLine };

// A breakpoint the session placed on another line than asked (no code there).
struct MovedBreakpoint {
    int from = 0; // 1-based lines
    int to = 0;
};

// A document's breakpoint with its properties, for the breakpoints dock.
struct BreakpointRow {
    std::string file; // the document's file name, in capitals
    int line = 0;     // 1-based
    bool enabled = true;
    std::uint32_t hitCount = 1; // stops on this hit and every later one (1: every hit)
    std::uint32_t hits = 0;     // since the program was loaded
    bool placed = false;        // the program has code for it (else it waits for a build)
};

struct RegisterRow {
    std::string name; // "AX", ... "IP"
    std::uint16_t value = 0;
    bool changed = false; // since the last run began
};

struct FlagBit {
    std::string name; // "CF" ...
    std::uint16_t mask = 0;
    bool set = false;
    bool changed = false;
};

struct MemoryRow {
    CodeAddress address;
    std::vector<std::uint8_t> bytes; // 16
};

struct StackRow {
    CodeAddress address; // SS:offset
    std::uint16_t value = 0;
    std::string note; // "返回到 NAME" for a return address into a procedure
};

struct VariableRow {
    std::string name;
    std::string type; // byte, word, dword, ...
    CodeAddress address;
    std::uint32_t size = 1;  // bytes of one item
    std::uint32_t count = 1; // items
    bool text = false;       // bytes shown as a string
};

struct DisassemblyRow {
    CodeAddress address;
    std::string bytes; // "B80100"
    std::string text;  // "MOV AX,0001"
    bool current = false;
    std::optional<int> line; // the source line of the address
};

// An address from the memory dock's expression: "DS:SI", "ES:100", "1234:0010", a variable's
// name, "SI+10", a plain number (in DS). Numbers are hex as in the console; error says, in
// Chinese, what is wrong or which name names nothing.
struct AddressResult {
    std::optional<CodeAddress> address;
    std::string error;
};

class DebugController {
public:
    DebugController();
    DebugController(const DebugController&) = delete;
    DebugController& operator=(const DebugController&) = delete;

    // ---- The program ----------------------------------------------------------------
    // Loads the program with its debug file (NAME.dbg beside it); without one it debugs by
    // address and notice() says so. sourceName is the assembled source's file name
    // ("HELLO.ASM"), whose breakpoints are placed. False with the reason in error.
    bool start(const std::filesystem::path& program, const std::filesystem::path& workingFolder,
               const std::string& sourceName, std::string& error);
    void stop();
    bool loaded() const { return m_session.loaded(); }
    bool hasLines() const { return !m_session.line_map().empty(); }
    // A note to show after start(): no debug file, or one that could not be read.
    const std::string& notice() const { return m_notice; }
    const std::string& sourceName() const { return m_sourceName; }
    const std::filesystem::path& program() const { return m_program; }
    debugsession::DebugSession& session() { return m_session; }
    machine::Machine& machine() { return m_session.machine(); }
    // The source line of CS:IP (1-based) when it is in sourceName; nullopt elsewhere.
    std::optional<int> currentLine() const;
    // The same for any source file of the program (an INCLUDE file's document).
    std::optional<int> currentLineIn(const std::string& file) const;
    // The program has ended or went wrong: nothing runs until a restart.
    bool finished() const { return m_finished; }
    // The program's source files (the assembled one and every one its debug file names) that
    // were written after the program: another program rewrote one, or the program was built
    // from older text. Its lines no longer match them. Paths in the working folder.
    std::vector<std::filesystem::path> sourcesNewerThanProgram() const;

    // ---- Breakpoints ------------------------------------------------------------------
    // The breakpoints of a source file, as the editor's markers hold them now (1-based lines;
    // the markers move with their lines while the text is edited). The session's breakpoints
    // follow: removed, added, placed again. Lines without code move to the next line with code:
    // the result lists them (with the message in movedText()), and the editor moves its marker.
    std::vector<MovedBreakpoint> setBreakpointLines(const std::string& file, std::set<int> lines);
    const std::set<int>& breakpointLines(const std::string& file) const;
    // Whether the session has a breakpoint stopping at the line.
    bool sessionHasBreakpoint(const std::string& file, int line) const;
    // Every document's breakpoints, by file and line. Their properties stay with them while
    // they are kept, also when an edit moves them all (the markers keep their order).
    std::vector<BreakpointRow> breakpointRows() const;
    void setBreakpointEnabled(const std::string& file, int line, bool enabled);
    void setBreakpointHitCount(const std::string& file, int line, std::uint32_t hitCount);
    std::set<int> disabledBreakpointLines(const std::string& file) const;

    // ---- Running ------------------------------------------------------------------------
    // Starts a run; line is RunToLine's target, in file (empty: the assembled source). Then
    // runSlice() until it answers a stop.
    void begin(RunKind kind, int line = 0, const std::string& file = {});
    bool running() const { return m_running; }
    // The running program waits for a key (from the program screen).
    bool waitingForKey() const { return m_waitingForKey; }
    // Runs for about sliceTime; nullopt while the run goes on, else why it stopped.
    std::optional<debugsession::StopEvent>
    runSlice(std::chrono::microseconds sliceTime = std::chrono::microseconds(15000));
    // Runs until the run stops (tests, the benchmark): no slices.
    debugsession::StopEvent runToEnd();
    // From any thread: the running slice returns Paused.
    void pause() { m_session.pause(); }
    debugsession::StopEvent stepBack();
    bool restart(std::string& error);
    // The stop in Chinese for the status bar: "在断点 1 处停下 (0F20:0005)", ...
    std::string stopText(const debugsession::StopEvent& event) const;

    // ---- Registers, flags ---------------------------------------------------------------
    std::vector<RegisterRow> registers() const;
    std::vector<FlagBit> flags() const;
    // An edit from the registers dock (by name); false for an unknown name.
    bool setRegister(const std::string& name, std::uint16_t value);
    void toggleFlag(std::uint16_t mask);

    // ---- Memory ---------------------------------------------------------------------------
    AddressResult evaluate(const std::string& expression) const;
    std::vector<MemoryRow> memoryRows(CodeAddress from, int rows) const;
    void writeByte(CodeAddress at, std::uint8_t value);

    // ---- Stack, variables, code -------------------------------------------------------------
    std::vector<StackRow> stackRows(int rows) const;
    const std::vector<VariableRow>& variables() const { return m_variables; }
    // Item `item` of the variable, as a number of its size.
    std::uint32_t variableValue(const VariableRow& variable, std::uint32_t item = 0) const;
    // The variable's whole value in the format: one number, a string in quotes, or the items
    // of an array separated by blanks (long arrays end in "...").
    std::string variableText(const VariableRow& variable, NumberFormat format) const;
    // An edit of the variable's text; error says what is wrong. A string takes quoted text,
    // an array its items separated by blanks or commas.
    bool setVariable(const VariableRow& variable, const std::string& text, NumberFormat format,
                     std::string& error);
    std::vector<DisassemblyRow> disassembly(int before, int after) const;
    // A watch on a variable by name: the run stops when its bytes change. Id 0 and why not (a
    // name that names no variable, a program without a debug file) in Chinese.
    debugsession::Placement addWatch(const std::string& name);
    void clearWatches();

    // ---- The console ----------------------------------------------------------------------
    // One command of the classic console on the same machine; what it printed.
    std::string console(const std::string& line);

private:
    void placeBreakpoints(const std::string& file);
    // A document's file name as the debug file spells it (the line map's name).
    std::string lineMapName(const std::string& file) const;
    void noteRegisters();
    void readSymbols(const debuginfo::DebugInfo& info);
    std::optional<std::string> procedureAt(CodeAddress at) const;

    std::istringstream m_consoleIn;
    std::ostringstream m_consoleOut;
    debug::Session m_console;
    debugsession::DebugSession m_session;

    std::filesystem::path m_program;
    std::filesystem::path m_workingFolder;
    std::filesystem::file_time_type m_programTime; // when loaded
    std::string m_sourceName;
    std::string m_notice;
    std::string m_lineFile;                // the source's name as the debug file spells it
    std::vector<std::string> m_debugFiles; // every source file the debug file names

    struct BreakpointProperties {
        bool enabled = true;
        std::uint32_t hitCount = 1;
    };
    struct FileBreakpoints {
        std::set<int> lines;
        std::map<int, int> ids;                         // line asked -> the session's breakpoint
        std::map<int, BreakpointProperties> properties; // lines with other than the defaults
    };
    // The session's breakpoint for the line takes its properties.
    void applyProperties(const FileBreakpoints& book, int line);
    std::map<std::string, FileBreakpoints> m_breakpoints; // by upper-case file name

    struct Procedure {
        std::string name;
        std::uint32_t begin = 0, end = 0; // linear
    };
    std::vector<Procedure> m_procedures;
    std::vector<VariableRow> m_variables;

    bool m_running = false;
    bool m_started = false; // the run's first call was made
    bool m_finished = false;
    bool m_waitingForKey = false;
    RunKind m_kind = RunKind::Continue;
    int m_runLine = 0;
    std::string m_runFile;
    std::uint64_t m_sliceBudget = 100'000;
    x86::Registers m_before; // when the last run began
};

} // namespace velkor
