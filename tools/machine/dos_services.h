// The DOS and BIOS services that teaching programs call, performed natively through the CPU's
// interrupt hook. Program output goes to the console's output stream and program input comes
// from its input stream, the same stream the command prompt reads, as in the classic debugger.
// A vector that the program pointed elsewhere (INT 21h/25h) is left to the CPU. The handle file
// functions work on the files of the working folder (DosFiles); handles 0..2 are the console, and
// so is CON when a program opens it.
#pragma once

#include "machine/dos_files.h"
#include "x86/cpu/cpu.h"

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>

namespace velkor::machine {

// Where unclaimed vectors point: one IRET per vector in the BIOS area, so that an interrupt the
// program did not take over is recognised and served natively.
inline constexpr uint16_t kVectorStubSegment = 0xF000;

class DosServices {
public:
    DosServices(std::istream& in, std::ostream& out);

    // Points every vector at its stub (part of loading a program).
    static void reset_vectors(x86::Memory& memory);

    // The CPU's interrupt hook: true when the service was performed here.
    bool handle(x86::Cpu8086& cpu, uint8_t vector);

    // Set when the program ended (INT 20h, INT 21h/00h or 4Ch); the exit code.
    std::optional<uint8_t> exit_code;
    // Whether the program's output stopped in the middle of a line.
    bool line_open() const { return cursor_column_ != 0; }
    // Ends such a line, so that the debugger's own text starts on a line of its own.
    void finish_line();
    // Set when the program waited for a key and the input had ended: running must stop.
    bool input_ended = false;

    // The folder that stands for drive C:'s root (the current folder at the start).
    void set_working_folder(const std::filesystem::path& folder) { files_.set_folder(folder); }
    // Whether a line read by INT 21h/0Ah is shown, as DOS shows it (on by default). Off when the
    // input is a terminal, which already shows what is typed.
    void set_echo_lines(bool on) { echo_lines_ = on; }
    // Closes the program's files: it is loaded again.
    void close_files() { files_.close_all(); }

private:
    bool int21(x86::Cpu8086& cpu);
    // The handle file functions 3Ch..43h, 47h and 56h.
    void file_function(x86::Cpu8086& cpu, uint8_t function);
    // Handle 0's read: the console's next line, CR LF at its end, as much as fits.
    uint16_t read_console(uint8_t* buffer, uint16_t count);
    void end_program(uint8_t code);
    bool int10(x86::Cpu8086& cpu);
    bool int16(x86::Cpu8086& cpu);
    bool int1a(x86::Cpu8086& cpu);
    void unsupported(uint8_t vector, int function);
    // The next key, Enter as CR; nullopt at the end of the input.
    std::optional<uint8_t> read_key();
    bool key_waiting();
    // The key read_key() gives next, left waiting; only when key_waiting().
    uint8_t next_key();
    void put(uint8_t c);

    std::istream& in_;
    std::ostream& out_;
    uint8_t cursor_row_ = 0;
    uint8_t cursor_column_ = 0;
    // What is left of the line a handle read took from the console.
    std::string console_line_;
    bool echo_lines_ = true;
    DosFiles files_;
};

} // namespace velkor::machine
