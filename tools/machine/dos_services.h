// The DOS and BIOS services that teaching programs call, performed natively through the CPU's
// interrupt hook: INT 21h (console, files and folders of the working folder, memory blocks,
// vectors, date and time, program end), INT 10h (text mode 3 and mode 13h), INT 16h (the
// keyboard buffer), INT 1Ah (the tick count), INT 20h and INT 27h, the divide error.
// Program output goes to the text screen and, when a mirror stream is set, also to it (the
// console of debug and of the headless runner); program input comes from the keyboard buffer.
// A vector that the program pointed elsewhere (INT 21h/25h) is left to the CPU. A service
// that is not offered is reported once, by number, in the program's output, and the program
// goes on.
#pragma once

#include "machine/dos_files.h"
#include "machine/keyboard.h"
#include "machine/video.h"
#include "x86/cpu/cpu.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace velkor::machine {

// Where unclaimed vectors point: one IRET per vector in the BIOS area, so that an interrupt the
// program did not take over is recognised and served natively.
inline constexpr uint16_t kVectorStubSegment = 0xF000;

// The calendar date and time the machine's clock starts from.
struct ClockStart {
    int year = 2000, month = 1, day = 1;
    uint32_t seconds = 0; // since midnight
    bool operator==(const ClockStart&) const = default;
};

class DosServices {
public:
    DosServices(x86::Memory& memory, Video& video, Keyboard& keyboard);

    // Points every vector at its stub (part of loading a program).
    static void reset_vectors(x86::Memory& memory);
    // Forgets the last program: its files, memory blocks, searches and the reported services.
    void reset(uint16_t psp);

    // The CPU's interrupt hook: true when the service was performed here.
    bool handle(x86::Cpu8086& cpu, uint8_t vector);

    // Set when the program ended (INT 20h, INT 27h, INT 21h/00h, 31h or 4Ch); the exit code.
    std::optional<uint8_t> exit_code;
    // The program ended and stays resident (INT 21h/31h, INT 27h).
    bool resident = false;
    // Whether the program's output on the mirror stopped in the middle of a line.
    bool line_open() const { return mirror_column_ != 0; }
    // Ends such a line, so that the host's own text starts on a line of its own there. The
    // screen stays as the program left it: a final screen dump must not scroll.
    void finish_line();
    // Set when the program waited for a key and the input had ended: running must stop.
    bool input_ended = false;
    // Set when the program waits for a key and none is there yet: the CPU is stopped in front
    // of the INT, which runs again when the machine goes on.
    bool waiting_for_key = false;
    // The machine goes on after such a wait: the INT in front of the CPU is the same call.
    void resume() {
        resuming_ = waiting_for_key;
        waiting_for_key = false;
    }

    void set_working_folder(const std::filesystem::path& folder) { files_.set_folder(folder); }
    const std::filesystem::path& working_folder() const { return files_.folder(); }
    // Whether a line read by INT 21h/0Ah is copied to the mirror, as DOS shows it (on by
    // default). Off when the input is a terminal, which already shows what is typed. The
    // screen always shows it.
    void set_echo_lines(bool on) { echo_lines_ = on; }
    void set_mirror(std::ostream* mirror) { mirror_ = mirror; }
    // The word the notes about unsupported services start with ("[debug: ...]").
    void set_note_prefix(std::string prefix) { note_prefix_ = std::move(prefix); }
    void set_clock_start(const ClockStart& start) { clock_start_ = start; }
    // Called by the machine when the tick count passes midnight.
    void next_day() { ++days_passed_; }
    // Closes the program's files: it is loaded again.
    void close_files() { files_.close_all(); }

    // What a snapshot of the machine keeps of the services: everything a program's calls change
    // (the mirror, the note prefix and the echo setting are the host's and stay).
    struct State {
        std::optional<uint8_t> exit_code;
        bool resident = false, input_ended = false, waiting_for_key = false;
        bool resuming = false, resumed = false;
        uint8_t mirror_column = 0;
        std::set<int> noted;
        std::string console_line, editing;
        DosFiles::State files;
        ClockStart clock_start;
        uint32_t days_passed = 0;
        std::map<uint16_t, uint16_t> blocks;
        uint16_t psp = 0, dta_segment = 0, dta_offset = 0;
        std::map<uint32_t, std::vector<FoundEntry>> searches;
        bool operator==(const State&) const = default;
    };
    State save_state() const;
    void restore_state(const State& state);
    std::ostream* mirror() const { return mirror_; }

    // Program output: the screen's teletype and the mirror.
    void put(uint8_t c);
    // A note of the machine's own in the program's output, on a line of its own.
    void note(const std::string& text);

private:
    bool int21(x86::Cpu8086& cpu);
    void file_function(x86::Cpu8086& cpu, uint8_t function);
    void folder_function(x86::Cpu8086& cpu, uint8_t function);
    void memory_function(x86::Cpu8086& cpu, uint8_t function);
    void find_function(x86::Cpu8086& cpu, uint8_t function);
    void end_program(uint8_t code, bool stay_resident = false);
    bool int10(x86::Cpu8086& cpu);
    bool int16(x86::Cpu8086& cpu);
    bool int1a(x86::Cpu8086& cpu);
    void unsupported(uint8_t vector, int function);

    // The next key for a program that waits for one; nullopt when there is none (the input
    // ended, or the CPU was stopped to wait: see waiting_for_key).
    std::optional<Key> wait_key(x86::Cpu8086& cpu);
    // Whether a key is waiting, asking the host's key source without blocking.
    bool key_waiting();
    // The key the next read gives, left waiting; only when key_waiting().
    std::optional<Key> waiting_key();
    // Reads a line as DOS's buffered input does, shown on the screen as typed (and on the
    // mirror when mirror_echo): printable keys up to max - 1 characters, Backspace takes one
    // back, Escape starts the line again, Enter ends it. nullopt when it must wait or the input
    // ended without a character.
    std::optional<std::string> edit_line(x86::Cpu8086& cpu, size_t max, bool mirror_echo);
    // Echo of typed text: always on the screen, on the mirror when asked.
    void echo(uint8_t c, bool to_mirror);
    void screen_put(uint8_t c);
    void mirror_put(uint8_t c);

    // The seconds since midnight and the days passed, from the tick count.
    uint32_t ticks() const;

    x86::Memory& memory_;
    Video& video_;
    Keyboard& keyboard_;
    std::ostream* mirror_ = nullptr;
    uint8_t mirror_column_ = 0;
    std::string note_prefix_ = "machine";
    std::set<int> noted_;
    // What is left of the line a handle read took from the console.
    std::string console_line_;
    // The line INT 21h/0Ah or a console read is editing while it waits for keys, and the
    // columns each tab in it took on the screen (Backspace takes them all back).
    std::string editing_;
    std::vector<uint8_t> tab_widths_;
    bool echo_lines_ = true;
    bool resuming_ = false;
    bool resumed_ = false;
    DosFiles files_;
    ClockStart clock_start_;
    uint32_t days_passed_ = 0;
    // Memory blocks by segment, in paragraphs; the program's own block starts at its PSP.
    std::map<uint16_t, uint16_t> blocks_;
    uint16_t psp_ = 0;
    uint16_t dta_segment_ = 0, dta_offset_ = 0;
    // Find-first/next: what is left to report, by the DTA it reports to.
    std::map<uint32_t, std::vector<FoundEntry>> searches_;
};

} // namespace velkor::machine
