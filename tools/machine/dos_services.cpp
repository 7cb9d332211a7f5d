// INT 20h, 21h, 27h, 10h, 16h, 1Ah and the divide error, served on the screen, the keyboard
// buffer and, for the file and folder functions, the files of the working folder.
#include "machine/dos_services.h"

#include "machine/bios_data.h"
#include "machine/loader.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace velkor::machine {

namespace {

constexpr uint16_t kZeroFlag = 0x0040;
constexpr uint16_t kCarryFlag = 0x0001;
constexpr uint16_t kPspDta = 0x80;
// The largest line DOS's console read takes, CR LF included.
constexpr size_t kConsoleLine = 128;

uint8_t low(uint16_t v) {
    return static_cast<uint8_t>(v);
}
uint8_t high(uint16_t v) {
    return static_cast<uint8_t>(v >> 8);
}
void set_low(uint16_t& r, uint8_t v) {
    r = static_cast<uint16_t>((r & 0xFF00) | v);
}
void set_high(uint16_t& r, uint8_t v) {
    r = static_cast<uint16_t>((r & 0x00FF) | (v << 8));
}
uint16_t pair(uint8_t hi, uint8_t lo) {
    return static_cast<uint16_t>((hi << 8) | lo);
}
void set_flag(x86::Registers& r, uint16_t flag, bool on) {
    r.flags = static_cast<uint16_t>(on ? (r.flags | flag) : (r.flags & ~flag));
}

std::filesystem::path current_folder() {
    std::error_code ec;
    return std::filesystem::current_path(ec);
}

// An ASCIIZ name at seg:off; DOS names are at most 128 characters with the NUL.
std::string read_name(const x86::Memory& memory, uint16_t seg, uint16_t off) {
    std::string name;
    for (uint16_t i = 0; i < 128; ++i) {
        const uint8_t c = memory.read8(seg, static_cast<uint16_t>(off + i));
        if (c == 0)
            break;
        name += static_cast<char>(c);
    }
    return name;
}

// DOS's way of answering: CF clear and the value in AX, or CF set and the error code in AX.
template <typename T> void answer(x86::Registers& r, const DosResult<T>& result, uint16_t ax) {
    set_flag(r, kCarryFlag, !result.ok());
    r.ax = result.ok() ? ax : static_cast<uint16_t>(result.error);
}

DosResult<uint16_t> fail(DosError error) {
    return DosResult<uint16_t>{error, 0};
}

} // namespace

DosServices::DosServices(x86::Memory& memory, Video& video, Keyboard& keyboard)
    : memory_(memory), video_(video), keyboard_(keyboard), files_(current_folder()) {}

void DosServices::reset(uint16_t psp) {
    files_.close_all();
    files_.set_folder(files_.folder());
    exit_code.reset();
    resident = false;
    input_ended = false;
    waiting_for_key = false;
    noted_.clear();
    console_line_.clear();
    editing_.clear();
    tab_widths_.clear();
    psp_ = psp;
    blocks_ = {{psp, static_cast<uint16_t>(kMemoryTopSegment - psp)}};
    dta_segment_ = psp;
    dta_offset_ = kPspDta;
    searches_.clear();
}

void DosServices::end_program(uint8_t code, bool stay_resident) {
    exit_code = code;
    resident = stay_resident;
    files_.close_all();
}

DosServices::State DosServices::save_state() const {
    return {.exit_code = exit_code,
            .resident = resident,
            .input_ended = input_ended,
            .waiting_for_key = waiting_for_key,
            .resuming = resuming_,
            .resumed = resumed_,
            .mirror_column = mirror_column_,
            .noted = noted_,
            .console_line = console_line_,
            .editing = editing_,
            .files = files_.save_state(),
            .clock_start = clock_start_,
            .days_passed = days_passed_,
            .blocks = blocks_,
            .psp = psp_,
            .dta_segment = dta_segment_,
            .dta_offset = dta_offset_,
            .searches = searches_};
}

void DosServices::restore_state(const State& state) {
    exit_code = state.exit_code;
    resident = state.resident;
    input_ended = state.input_ended;
    waiting_for_key = state.waiting_for_key;
    resuming_ = state.resuming;
    resumed_ = state.resumed;
    mirror_column_ = state.mirror_column;
    noted_ = state.noted;
    console_line_ = state.console_line;
    editing_ = state.editing;
    files_.restore_state(state.files);
    clock_start_ = state.clock_start;
    days_passed_ = state.days_passed;
    blocks_ = state.blocks;
    psp_ = state.psp;
    dta_segment_ = state.dta_segment;
    dta_offset_ = state.dta_offset;
    searches_ = state.searches;
}

void DosServices::reset_vectors(x86::Memory& memory) {
    for (uint16_t v = 0; v < 256; ++v) {
        memory.write16(0, static_cast<uint16_t>(v * 4), v);
        memory.write16(0, static_cast<uint16_t>(v * 4 + 2), kVectorStubSegment);
        memory.write8(kVectorStubSegment, v, 0xCF); // IRET
    }
}

bool DosServices::handle(x86::Cpu8086& cpu, uint8_t vector) {
    const uint16_t off = cpu.memory.read16(0, static_cast<uint16_t>(vector * 4));
    const uint16_t seg = cpu.memory.read16(0, static_cast<uint16_t>(vector * 4 + 2));
    if (off != vector || seg != kVectorStubSegment)
        return false; // the program's own handler
    // An INT that waited for a key runs again: it is the same call going on.
    resumed_ = std::exchange(resuming_, false);
    switch (vector) {
    case 0x00:
        note("Divide overflow");
        end_program(0xFF);
        return true;
    case 0x03: // a breakpoint with no debugger to take it
    case 0x1C: // the user timer hook does nothing until a program takes it
    case 0x1B: // Ctrl+Break
    case 0x23: // Ctrl+C
        return true;
    case 0x20:
        end_program(0);
        return true;
    case 0x27:
        end_program(0, true);
        return true;
    case 0x21:
        return int21(cpu);
    case 0x10:
        return int10(cpu);
    case 0x16:
        return int16(cpu);
    case 0x1A:
        return int1a(cpu);
    default:
        unsupported(vector, -1);
        return true;
    }
}

void DosServices::unsupported(uint8_t vector, int function) {
    if (!noted_.insert(vector << 8 | (function & 0xFF) | (function < 0 ? 0x10000 : 0)).second)
        return;
    char text[96];
    if (function < 0)
        std::snprintf(text, sizeof text, "[%s: INT %02Xh is not supported; ignored]",
                      note_prefix_.c_str(), vector);
    else
        std::snprintf(text, sizeof text, "[%s: INT %02Xh function %02Xh is not supported; ignored]",
                      note_prefix_.c_str(), vector, function);
    note(text);
}

void DosServices::note(const std::string& text) {
    finish_line();
    if (video_.cursor().column != 0) {
        screen_put(0x0D);
        screen_put(0x0A);
    }
    for (const char c : text)
        put(static_cast<uint8_t>(c));
    put(0x0D);
    put(0x0A);
}

void DosServices::screen_put(uint8_t c) {
    const int page = video_.active_page();
    if (c != 0x09) {
        video_.teletype(page, c);
        return;
    }
    // DOS's console expands a tab to blanks up to the next multiple of 8 columns; the BIOS
    // alone would show the character.
    do
        video_.teletype(page, ' ');
    while (video_.cursor(page).column % 8 != 0);
}

void DosServices::mirror_put(uint8_t c) {
    // A console window takes LF as the line end; CR before it would show as a stray character.
    if (mirror_ == nullptr || c == 0x0D)
        return;
    mirror_->put(static_cast<char>(c));
    if (c == 0x0A) {
        mirror_column_ = 0;
        mirror_->flush(); // a long run shows its output line by line in the console window
    } else if (c == 0x08) {
        mirror_column_ = mirror_column_ > 0 ? static_cast<uint8_t>(mirror_column_ - 1) : 0;
    } else if (mirror_column_ < 0xFF) {
        ++mirror_column_;
    }
}

void DosServices::put(uint8_t c) {
    screen_put(c);
    mirror_put(c);
}

void DosServices::echo(uint8_t c, bool to_mirror) {
    screen_put(c);
    if (to_mirror)
        mirror_put(c);
}

void DosServices::finish_line() {
    if (line_open())
        mirror_put(0x0A);
}

bool DosServices::key_waiting() {
    return !console_line_.empty() || keyboard_.fill(false);
}

std::optional<Key> DosServices::waiting_key() {
    if (!console_line_.empty())
        return key_for_character(static_cast<uint8_t>(console_line_.front()));
    return keyboard_.peek();
}

std::optional<Key> DosServices::wait_key(x86::Cpu8086& cpu) {
    // What a console read left of its line is typed ahead: the next keys come from it.
    if (!console_line_.empty()) {
        const Key key = key_for_character(static_cast<uint8_t>(console_line_.front()));
        console_line_.erase(0, 1);
        return key;
    }
    if (mirror_ != nullptr)
        mirror_->flush(); // the prompt is seen before the program waits
    if (keyboard_.fill(true))
        return keyboard_.take();
    if (keyboard_.ended) {
        input_ended = true;
    } else {
        // Back in front of the INT (two bytes), which asks again when the machine goes on.
        waiting_for_key = true;
        cpu.regs.ip = static_cast<uint16_t>(cpu.regs.ip - 2);
        cpu.request_stop();
    }
    return std::nullopt;
}

std::optional<std::string> DosServices::edit_line(x86::Cpu8086& cpu, size_t max, bool mirror_echo) {
    for (;;) {
        const auto key = wait_key(cpu);
        if (!key) {
            if (!input_ended || editing_.empty())
                return std::nullopt;
            // The input ended in the middle of a line: it counts as entered.
            echo(0x0D, false);
            tab_widths_.clear();
            return std::exchange(editing_, {});
        }
        const uint8_t c = key->ascii;
        if (c == 0x0D) {
            echo(0x0D, false);
            tab_widths_.clear();
            return std::exchange(editing_, {});
        }
        if (c == 0x08) {
            if (!editing_.empty()) {
                int columns = 1;
                if (editing_.back() == '\t') {
                    columns = tab_widths_.back();
                    tab_widths_.pop_back();
                }
                editing_.pop_back();
                for (int i = 0; i < columns; ++i)
                    for (const uint8_t e : {uint8_t{0x08}, uint8_t{' '}, uint8_t{0x08}})
                        echo(e, mirror_echo);
            }
        } else if (c == 0x1B) {
            // DOS cancels the line: a backslash, and the line starts again below.
            editing_.clear();
            tab_widths_.clear();
            for (const uint8_t e : {uint8_t{'\\'}, uint8_t{0x0D}, uint8_t{0x0A}})
                echo(e, mirror_echo);
        } else if (c != 0 && c != 0xE0 && editing_.size() + 1 < max) {
            editing_ += static_cast<char>(c);
            if (c == '\t')
                tab_widths_.push_back(static_cast<uint8_t>(8 - video_.cursor().column % 8));
            echo(c, mirror_echo);
        }
        // A full line takes no more characters (DOS beeps); the Enter still ends it.
    }
}

uint32_t DosServices::ticks() const {
    return (uint32_t{memory_.read16(bios::kSegment, bios::kTickCount + 2)} << 16) |
           memory_.read16(bios::kSegment, bios::kTickCount);
}

bool DosServices::int21(x86::Cpu8086& cpu) {
    x86::Registers& r = cpu.regs;
    const uint8_t function = high(r.ax);
    switch (function) {
    case 0x00:
        end_program(0);
        return true;
    case 0x4C:
        end_program(low(r.ax));
        return true;
    case 0x31:
        end_program(low(r.ax), true);
        return true;
    case 0x3C:
    case 0x3D:
    case 0x3E:
    case 0x3F:
    case 0x40:
    case 0x41:
    case 0x42:
    case 0x43:
    case 0x56:
        file_function(cpu, function);
        return true;
    case 0x39:
    case 0x3A:
    case 0x3B:
    case 0x47:
        folder_function(cpu, function);
        return true;
    case 0x48:
    case 0x49:
    case 0x4A:
        memory_function(cpu, function);
        return true;
    case 0x1A:
    case 0x2F:
    case 0x4E:
    case 0x4F:
        find_function(cpu, function);
        return true;
    case 0x01:
        // DOS shows the key on the screen; a console shows what is typed itself.
        if (auto key = wait_key(cpu)) {
            set_low(r.ax, key->ascii);
            echo(key->ascii, false);
        }
        return true;
    case 0x07:
    case 0x08:
        if (auto key = wait_key(cpu))
            set_low(r.ax, key->ascii);
        return true;
    case 0x02:
        put(low(r.dx));
        set_low(r.ax, low(r.dx));
        return true;
    case 0x06:
        if (low(r.dx) != 0xFF) {
            put(low(r.dx));
            set_low(r.ax, low(r.dx));
        } else if (key_waiting()) {
            set_low(r.ax, wait_key(cpu)->ascii);
            set_flag(r, kZeroFlag, false);
        } else {
            set_low(r.ax, 0);
            set_flag(r, kZeroFlag, true);
        }
        return true;
    case 0x09: {
        // A missing '$' must not print all of memory: stop at the segment's end.
        for (uint32_t i = 0; i < 0x10000; ++i) {
            const uint8_t c = cpu.memory.read8(r.ds, static_cast<uint16_t>(r.dx + i));
            if (c == '$')
                break;
            put(c);
        }
        set_low(r.ax, '$');
        return true;
    }
    case 0x0A: {
        const uint8_t max = cpu.memory.read8(r.ds, r.dx);
        if (max == 0)
            return true;
        const auto line = edit_line(cpu, max, echo_lines_);
        if (!line)
            return true;
        cpu.memory.write8(r.ds, static_cast<uint16_t>(r.dx + 1),
                          static_cast<uint8_t>(line->size()));
        for (size_t i = 0; i < line->size(); ++i)
            cpu.memory.write8(r.ds, static_cast<uint16_t>(r.dx + 2 + i),
                              static_cast<uint8_t>((*line)[i]));
        cpu.memory.write8(r.ds, static_cast<uint16_t>(r.dx + 2 + line->size()), 0x0D);
        return true;
    }
    case 0x0B:
        set_low(r.ax, key_waiting() ? 0xFF : 0x00);
        return true;
    case 0x0C: {
        // Keys already in the buffer go; then the input function named in AL.
        if (!resumed_)
            while (keyboard_.take()) {
            }
        const uint8_t inner = low(r.ax);
        if (inner == 0x01 || inner == 0x06 || inner == 0x07 || inner == 0x08 || inner == 0x0A) {
            set_high(r.ax, inner);
            int21(cpu);
            set_high(r.ax, 0x0C);
        }
        return true;
    }
    case 0x19:
        set_low(r.ax, 2); // drive C:
        return true;
    case 0x0E:
        set_low(r.ax, 3); // drives A: to C:; C: stays the current one
        return true;
    case 0x25:
        cpu.memory.write16(0, static_cast<uint16_t>(low(r.ax) * 4), r.dx);
        cpu.memory.write16(0, static_cast<uint16_t>(low(r.ax) * 4 + 2), r.ds);
        return true;
    case 0x35:
        r.bx = cpu.memory.read16(0, static_cast<uint16_t>(low(r.ax) * 4));
        r.es = cpu.memory.read16(0, static_cast<uint16_t>(low(r.ax) * 4 + 2));
        return true;
    case 0x2A: {
        using namespace std::chrono;
        const sys_days day =
            sys_days(year(clock_start_.year) / clock_start_.month / clock_start_.day) +
            days(days_passed_);
        const year_month_day date(day);
        r.cx = static_cast<uint16_t>(static_cast<int>(date.year()));
        r.dx = pair(static_cast<uint8_t>(static_cast<unsigned>(date.month())),
                    static_cast<uint8_t>(static_cast<unsigned>(date.day())));
        set_low(r.ax, static_cast<uint8_t>(weekday(day).c_encoding()));
        return true;
    }
    case 0x2C: {
        // The time of day from the tick count, to the hundredth as far as ticks resolve it.
        const uint64_t hundredths = uint64_t{ticks()} * 6553600 / 1193182;
        const auto seconds = static_cast<uint32_t>(hundredths / 100);
        r.cx = pair(static_cast<uint8_t>(seconds / 3600 % 24),
                    static_cast<uint8_t>(seconds / 60 % 60));
        r.dx = pair(static_cast<uint8_t>(seconds % 60), static_cast<uint8_t>(hundredths % 100));
        return true;
    }
    case 0x30:
        r.ax = 0x0005; // DOS 5.0
        r.bx = 0;
        r.cx = 0;
        return true;
    case 0x62:
        r.bx = psp_;
        return true;
    default:
        unsupported(0x21, function);
        set_flag(r, kCarryFlag, true);
        return true;
    }
}

void DosServices::file_function(x86::Cpu8086& cpu, uint8_t function) {
    x86::Registers& r = cpu.regs;
    x86::Memory& memory = cpu.memory;
    const std::string name = read_name(memory, r.ds, r.dx);
    switch (function) {
    case 0x3C: {
        const auto created = files_.create(name, r.cx);
        return answer(r, created, created.value);
    }
    case 0x3D: {
        // Bits 4..7 of AL (sharing, inheritance) mean nothing with one program.
        const auto opened = files_.open(name, low(r.ax) & 0x07);
        return answer(r, opened, opened.value);
    }
    case 0x3E:
        if (r.bx <= 2)
            return answer(r, DosResult<uint16_t>{}, r.ax); // the console stays open
        return answer(r, files_.close(r.bx), r.ax);
    case 0x3F: {
        DosResult<uint16_t> read{DosError::None, 0};
        std::vector<uint8_t> buffer(r.cx);
        if (files_.device(r.bx) == Device::Console) {
            // The console gives the next line typed, CR LF at its end, as much as fits.
            if (console_line_.empty()) {
                const auto line = edit_line(cpu, kConsoleLine - 1, false);
                if (waiting_for_key)
                    return; // the registers stay for the INT to run again
                if (!line)
                    return answer(r, read, 0);
                echo(0x0A, false);
                console_line_ = *line + "\r\n";
            }
            read.value = static_cast<uint16_t>(std::min<size_t>(r.cx, console_line_.size()));
            std::copy_n(console_line_.begin(), read.value, buffer.begin());
            console_line_.erase(0, read.value);
        } else {
            read = files_.read(r.bx, buffer.data(), r.cx);
        }
        for (uint16_t i = 0; i < read.value; ++i)
            memory.write8(r.ds, static_cast<uint16_t>(r.dx + i), buffer[i]);
        return answer(r, read, read.value);
    }
    case 0x40: {
        std::vector<uint8_t> buffer(r.cx);
        for (uint16_t i = 0; i < r.cx; ++i)
            buffer[i] = memory.read8(r.ds, static_cast<uint16_t>(r.dx + i));
        if (files_.device(r.bx) == Device::Console) {
            for (uint8_t c : buffer)
                put(c);
            return answer(r, DosResult<uint16_t>{}, r.cx);
        }
        const auto written = files_.write(r.bx, buffer.data(), r.cx);
        return answer(r, written, written.value);
    }
    case 0x41:
        return answer(r, files_.remove(name), r.ax);
    case 0x42: {
        DosResult<uint32_t> moved{}; // the console has no position: it stays at 0
        if (files_.device(r.bx) != Device::Console)
            moved =
                files_.seek(r.bx, low(r.ax), static_cast<int32_t>((uint32_t{r.cx} << 16) | r.dx));
        answer(r, moved, static_cast<uint16_t>(moved.value));
        if (moved.ok())
            r.dx = static_cast<uint16_t>(moved.value >> 16);
        return;
    }
    case 0x43:
        if (low(r.ax) == 0x00) {
            const auto got = files_.attributes(name);
            answer(r, got, r.ax);
            if (got.ok())
                r.cx = got.value;
        } else if (low(r.ax) == 0x01) {
            answer(r, files_.set_attributes(name, r.cx), r.ax);
        } else {
            answer(r, fail(DosError::InvalidFunction), r.ax);
        }
        return;
    case 0x56:
        return answer(r, files_.rename(name, read_name(memory, r.es, r.di)), r.ax);
    default:
        return answer(r, fail(DosError::InvalidFunction), r.ax);
    }
}

void DosServices::folder_function(x86::Cpu8086& cpu, uint8_t function) {
    x86::Registers& r = cpu.regs;
    const std::string name = read_name(cpu.memory, r.ds, r.dx);
    switch (function) {
    case 0x39:
        return answer(r, files_.make_folder(name), r.ax);
    case 0x3A:
        return answer(r, files_.remove_folder(name), r.ax);
    case 0x3B:
        return answer(r, files_.change_folder(name), r.ax);
    default: {
        // 47h: the current folder of C: without the drive and the leading backslash.
        if (low(r.dx) != 0 && low(r.dx) != 3)
            return answer(r, fail(DosError::InvalidDrive), r.ax);
        const std::string current = files_.current_folder().substr(0, 63);
        for (size_t i = 0; i <= current.size(); ++i)
            cpu.memory.write8(r.ds, static_cast<uint16_t>(r.si + i),
                              i < current.size() ? static_cast<uint8_t>(current[i]) : 0);
        return answer(r, DosResult<uint16_t>{}, 0x0100);
    }
    }
}

void DosServices::memory_function(x86::Cpu8086& cpu, uint8_t function) {
    // Blocks live between the PSP and the top of conventional memory; no arena headers are
    // kept in memory, so a program that writes over them cannot corrupt the bookkeeping.
    x86::Registers& r = cpu.regs;
    // The largest gap at or after from, and where it starts; a block being resized counts as
    // free space for itself.
    auto largest_gap = [&](uint16_t ignore) {
        uint16_t best_size = 0, best_at = 0, at = psp_;
        for (const auto& [segment, size] : blocks_) {
            if (segment == ignore)
                continue;
            if (segment > at && segment - at > best_size)
                best_size = static_cast<uint16_t>(segment - at), best_at = at;
            at = std::max<uint16_t>(at, static_cast<uint16_t>(segment + size));
        }
        if (kMemoryTopSegment > at && kMemoryTopSegment - at > best_size)
            best_size = static_cast<uint16_t>(kMemoryTopSegment - at), best_at = at;
        return std::pair{best_at, best_size};
    };
    switch (function) {
    case 0x48: {
        uint16_t at = psp_;
        for (const auto& [segment, size] : blocks_) {
            if (segment >= at && segment - at >= r.bx && r.bx > 0)
                break;
            at = std::max<uint16_t>(at, static_cast<uint16_t>(segment + size));
        }
        if (r.bx == 0 || kMemoryTopSegment < at || kMemoryTopSegment - at < r.bx) {
            r.bx = largest_gap(0).second;
            return answer(r, fail(DosError::InsufficientMemory), r.ax);
        }
        blocks_[at] = r.bx;
        return answer(r, DosResult<uint16_t>{}, at);
    }
    case 0x49:
        if (blocks_.erase(r.es) == 0)
            return answer(r, fail(DosError::InvalidBlock), r.ax);
        return answer(r, DosResult<uint16_t>{}, r.ax);
    default: { // 4Ah
        const auto block = blocks_.find(r.es);
        if (block == blocks_.end())
            return answer(r, fail(DosError::InvalidBlock), r.ax);
        const auto next = std::next(block);
        const uint32_t limit = next == blocks_.end() ? kMemoryTopSegment : next->first;
        if (uint32_t{r.es} + r.bx > limit) {
            r.bx = static_cast<uint16_t>(limit - r.es);
            return answer(r, fail(DosError::InsufficientMemory), r.ax);
        }
        block->second = r.bx;
        return answer(r, DosResult<uint16_t>{}, r.ax);
    }
    }
}

void DosServices::find_function(x86::Cpu8086& cpu, uint8_t function) {
    x86::Registers& r = cpu.regs;
    x86::Memory& memory = cpu.memory;
    if (function == 0x1A) {
        dta_segment_ = r.ds;
        dta_offset_ = r.dx;
        return;
    }
    if (function == 0x2F) {
        r.es = dta_segment_;
        r.bx = dta_offset_;
        return;
    }
    const uint32_t dta = x86::Memory::linear(dta_segment_, dta_offset_);
    if (function == 0x4E) {
        auto found = files_.find(read_name(memory, r.ds, r.dx), r.cx);
        if (!found.ok()) {
            searches_.erase(dta);
            return answer(r, fail(found.error), r.ax);
        }
        searches_[dta] = std::move(found.value);
    }
    const auto search = searches_.find(dta);
    if (search == searches_.end() || search->second.empty()) {
        searches_.erase(dta);
        return answer(r, fail(DosError::NoMoreFiles), r.ax);
    }
    const FoundEntry entry = search->second.front();
    search->second.erase(search->second.begin());
    // The entry as DOS puts it in the DTA: attribute at 15h, time and date, size, name at 1Eh.
    auto at = [&](uint16_t offset) { return static_cast<uint16_t>(dta_offset_ + offset); };
    memory.write8(dta_segment_, at(0x15), entry.attributes);
    memory.write16(dta_segment_, at(0x16), entry.dos_time);
    memory.write16(dta_segment_, at(0x18), entry.dos_date);
    memory.write16(dta_segment_, at(0x1A), static_cast<uint16_t>(entry.size));
    memory.write16(dta_segment_, at(0x1C), static_cast<uint16_t>(entry.size >> 16));
    for (size_t i = 0; i < 13; ++i)
        memory.write8(dta_segment_, at(static_cast<uint16_t>(0x1E + i)),
                      i < entry.name.size() ? static_cast<uint8_t>(entry.name[i]) : 0);
    answer(r, DosResult<uint16_t>{}, 0);
}

bool DosServices::int10(x86::Cpu8086& cpu) {
    x86::Registers& r = cpu.regs;
    const uint8_t function = high(r.ax);
    const int page = video_.graphics() ? 0 : high(r.bx) % kTextPages;
    switch (function) {
    case 0x00:
        video_.set_mode(low(r.ax));
        return true;
    case 0x01:
        video_.set_cursor_shape(r.cx);
        return true;
    case 0x02:
        video_.set_cursor(page, {std::min<int>(high(r.dx), kTextRows - 1),
                                 std::min<int>(low(r.dx), video_.columns() - 1)});
        return true;
    case 0x03: {
        const CursorPosition at = video_.cursor(page);
        r.dx = pair(static_cast<uint8_t>(at.row), static_cast<uint8_t>(at.column));
        r.cx = video_.cursor_shape();
        return true;
    }
    case 0x05:
        if (!video_.graphics())
            video_.set_active_page(low(r.ax) % kTextPages);
        return true;
    case 0x06:
    case 0x07:
        video_.scroll(function == 0x06, low(r.ax), high(r.bx), high(r.cx), low(r.cx), high(r.dx),
                      low(r.dx));
        return true;
    case 0x08: {
        const CursorPosition at = video_.cursor(page);
        if (video_.graphics()) {
            r.ax = video_.read_character(at.row, at.column);
            return true;
        }
        const Cell c = video_.cell(page, at.row, at.column);
        r.ax = pair(c.attribute, c.character);
        return true;
    }
    case 0x09:
    case 0x0A: {
        const CursorPosition at = video_.cursor(page);
        if (video_.graphics()) {
            // Both take BL as the colour here; the run stops at the end of the row.
            for (int column = at.column; column < at.column + r.cx && column < kGraphicsColumns;
                 ++column) {
                video_.draw_character(at.row, column, low(r.ax), low(r.bx));
                mirror_put(low(r.ax));
            }
            return true;
        }
        // From the cursor on, wrapping to the next rows, without moving the cursor.
        int position = at.row * kTextColumns + at.column;
        for (uint16_t i = 0; i < r.cx && position < kTextRows * kTextColumns; ++i, ++position) {
            const int row = position / kTextColumns, column = position % kTextColumns;
            Cell c = video_.cell(page, row, column);
            c.character = low(r.ax);
            if (function == 0x09)
                c.attribute = low(r.bx);
            video_.set_cell(page, row, column, c);
            mirror_put(low(r.ax));
        }
        return true;
    }
    case 0x0C: {
        uint8_t colour = low(r.ax);
        if (colour & 0x80)
            colour = static_cast<uint8_t>((colour & 0x7F) ^ video_.pixel(r.cx, r.dx));
        if (video_.graphics())
            video_.set_pixel(r.cx, r.dx, colour);
        return true;
    }
    case 0x0D:
        set_low(r.ax, video_.graphics() ? video_.pixel(r.cx, r.dx) : 0);
        return true;
    case 0x0E:
        video_.teletype(page, low(r.ax), video_.graphics() ? low(r.bx) : -1);
        if (low(r.ax) != 0x07)
            mirror_put(low(r.ax));
        return true;
    case 0x0F:
        r.ax = pair(static_cast<uint8_t>(video_.graphics() ? 40 : kTextColumns), video_.mode());
        set_high(r.bx, static_cast<uint8_t>(video_.active_page()));
        return true;
    case 0x13: {
        // AL bit 0: the cursor stays after the text; bit 1: characters and attributes alternate.
        const CursorPosition saved = video_.cursor(page);
        video_.set_cursor(page, {std::min<int>(high(r.dx), kTextRows - 1),
                                 std::min<int>(low(r.dx), video_.columns() - 1)});
        const bool with_attributes = (low(r.ax) & 0x02) != 0;
        uint16_t at = r.bp;
        for (uint16_t i = 0; i < r.cx; ++i) {
            const uint8_t c = cpu.memory.read8(r.es, at++);
            int attribute = low(r.bx);
            if (with_attributes)
                attribute = cpu.memory.read8(r.es, at++);
            video_.teletype(page, c, attribute);
            mirror_put(c);
        }
        if ((low(r.ax) & 0x01) == 0)
            video_.set_cursor(page, saved);
        return true;
    }
    default:
        unsupported(0x10, function);
        return true;
    }
}

bool DosServices::int16(x86::Cpu8086& cpu) {
    x86::Registers& r = cpu.regs;
    const uint8_t function = high(r.ax);
    // The original functions give the grey cursor keys' E0h as 00h, as the BIOS does.
    auto as_read = [&](Key key) {
        if (function < 0x10 && key.ascii == 0xE0 && key.scan != 0)
            key.ascii = 0;
        return key.word();
    };
    switch (function) {
    case 0x00:
    case 0x10:
        if (auto key = wait_key(cpu))
            r.ax = as_read(*key);
        return true;
    case 0x01:
    case 0x11:
        if (key_waiting()) {
            r.ax = as_read(*waiting_key());
            set_flag(r, kZeroFlag, false);
        } else {
            set_flag(r, kZeroFlag, true);
        }
        return true;
    case 0x02:
    case 0x12:
        set_low(r.ax, memory_.read8(bios::kSegment, bios::kKeyboardFlags));
        return true;
    default:
        unsupported(0x16, function);
        return true;
    }
}

bool DosServices::int1a(x86::Cpu8086& cpu) {
    x86::Registers& r = cpu.regs;
    switch (high(r.ax)) {
    case 0x00:
        r.cx = static_cast<uint16_t>(ticks() >> 16);
        r.dx = static_cast<uint16_t>(ticks());
        set_low(r.ax, memory_.read8(bios::kSegment, bios::kMidnight));
        memory_.write8(bios::kSegment, bios::kMidnight, 0);
        return true;
    case 0x01:
        memory_.write16(bios::kSegment, bios::kTickCount, r.dx);
        memory_.write16(bios::kSegment, bios::kTickCount + 2, r.cx);
        return true;
    default:
        unsupported(0x1A, high(r.ax));
        return true;
    }
}

} // namespace velkor::machine
