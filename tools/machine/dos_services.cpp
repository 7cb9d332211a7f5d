// INT 20h, 21h, 10h, 16h, 1Ah and the divide error, served on the console streams and, for the
// handle file functions, on the files of the working folder.
#include "machine/dos_services.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace velkor::machine {

namespace {

constexpr uint16_t kZeroFlag = 0x0040;
constexpr uint16_t kCarryFlag = 0x0001;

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

std::tm local_now() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
    localtime_r(&now, &tm);
    return tm;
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

} // namespace

DosServices::DosServices(std::istream& in, std::ostream& out)
    : in_(in), out_(out), files_(current_folder()) {}

void DosServices::end_program(uint8_t code) {
    exit_code = code;
    files_.close_all();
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
    switch (vector) {
    case 0x00:
        out_ << "Divide overflow\n";
        end_program(0xFF);
        return true;
    case 0x20:
        end_program(0);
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
    finish_line();
    char text[80];
    if (function < 0)
        std::snprintf(text, sizeof text, "[debug: INT %02Xh is not supported; ignored]\n", vector);
    else
        std::snprintf(text, sizeof text,
                      "[debug: INT %02Xh function %02Xh is not supported; ignored]\n", vector,
                      function);
    out_ << text;
}

std::optional<uint8_t> DosServices::read_key() {
    if (!console_line_.empty()) {
        const auto c = static_cast<uint8_t>(console_line_.front());
        console_line_.erase(0, 1);
        return c;
    }
    out_.flush();
    const int c = in_.get();
    if (c == std::char_traits<char>::eof()) {
        input_ended = true;
        return std::nullopt;
    }
    return c == '\n' ? uint8_t{0x0D} : static_cast<uint8_t>(c);
}

uint8_t DosServices::next_key() {
    if (!console_line_.empty())
        return static_cast<uint8_t>(console_line_.front());
    const int c = in_.peek();
    return c == '\n' ? uint8_t{0x0D} : static_cast<uint8_t>(c);
}

bool DosServices::key_waiting() {
    return !console_line_.empty() || (in_.rdbuf() != nullptr && in_.rdbuf()->in_avail() > 0);
}

void DosServices::put(uint8_t c) {
    // A console window takes LF as the line end; CR before it would show as a stray character.
    if (c == 0x0D)
        return;
    out_.put(static_cast<char>(c));
    if (c == 0x0A) {
        cursor_column_ = 0;
        ++cursor_row_;
        out_.flush(); // a long run shows its output line by line in the console window
    } else if (c == 0x08) {
        cursor_column_ = cursor_column_ > 0 ? static_cast<uint8_t>(cursor_column_ - 1) : 0;
    } else if (cursor_column_ < 0xFF) {
        ++cursor_column_;
    }
}

void DosServices::finish_line() {
    if (line_open())
        put(0x0A);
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
    case 0x3C:
    case 0x3D:
    case 0x3E:
    case 0x3F:
    case 0x40:
    case 0x41:
    case 0x42:
    case 0x43:
    case 0x47:
    case 0x56:
        file_function(cpu, function);
        return true;
    case 0x01:
    case 0x07:
    case 0x08:
        // Characters typed on the console are shown by the console itself: no echo here.
        if (auto key = read_key())
            set_low(r.ax, *key);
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
            set_low(r.ax, read_key().value_or(0));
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
        out_.flush();
        std::string line;
        if (!std::getline(in_, line) && line.empty()) {
            input_ended = true;
            return true;
        }
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() > static_cast<size_t>(max - 1))
            line.resize(max - 1);
        cpu.memory.write8(r.ds, static_cast<uint16_t>(r.dx + 1), static_cast<uint8_t>(line.size()));
        for (size_t i = 0; i < line.size(); ++i)
            cpu.memory.write8(r.ds, static_cast<uint16_t>(r.dx + 2 + i),
                              static_cast<uint8_t>(line[i]));
        cpu.memory.write8(r.ds, static_cast<uint16_t>(r.dx + 2 + line.size()), 0x0D);
        // DOS shows the line it took, as it was typed.
        if (echo_lines_)
            for (const char c : line)
                put(static_cast<uint8_t>(c));
        return true;
    }
    case 0x0B:
        set_low(r.ax, key_waiting() ? 0xFF : 0x00);
        return true;
    case 0x0C: {
        // Flushing would throw away lines typed ahead into the shared input; only dispatch.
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
    case 0x25:
        cpu.memory.write16(0, static_cast<uint16_t>(low(r.ax) * 4), r.dx);
        cpu.memory.write16(0, static_cast<uint16_t>(low(r.ax) * 4 + 2), r.ds);
        return true;
    case 0x35:
        r.bx = cpu.memory.read16(0, static_cast<uint16_t>(low(r.ax) * 4));
        r.es = cpu.memory.read16(0, static_cast<uint16_t>(low(r.ax) * 4 + 2));
        return true;
    case 0x2A: {
        const std::tm tm = local_now();
        r.cx = static_cast<uint16_t>(tm.tm_year + 1900);
        r.dx = pair(static_cast<uint8_t>(tm.tm_mon + 1), static_cast<uint8_t>(tm.tm_mday));
        set_low(r.ax, static_cast<uint8_t>(tm.tm_wday));
        return true;
    }
    case 0x2C: {
        const std::tm tm = local_now();
        r.cx = pair(static_cast<uint8_t>(tm.tm_hour), static_cast<uint8_t>(tm.tm_min));
        r.dx = pair(static_cast<uint8_t>(tm.tm_sec), 0);
        return true;
    }
    case 0x30:
        r.ax = 0x0005; // DOS 5.0
        r.bx = 0;
        r.cx = 0;
        return true;
    default:
        unsupported(0x21, function);
        set_flag(r, kCarryFlag, true);
        return true;
    }
}

uint16_t DosServices::read_console(uint8_t* buffer, uint16_t count) {
    if (console_line_.empty()) {
        out_.flush();
        std::string line;
        if (!std::getline(in_, line) && line.empty()) {
            input_ended = true;
            return 0;
        }
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        console_line_ = line + "\r\n";
    }
    const size_t n = std::min<size_t>(count, console_line_.size());
    std::copy_n(console_line_.begin(), n, buffer);
    console_line_.erase(0, n);
    return static_cast<uint16_t>(n);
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
        std::vector<uint8_t> buffer(r.cx);
        DosResult<uint16_t> read{DosError::None, 0};
        if (files_.device(r.bx) == Device::Console)
            read.value = read_console(buffer.data(), r.cx);
        else
            read = files_.read(r.bx, buffer.data(), r.cx);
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
            answer(r, DosResult<uint16_t>{DosError::InvalidFunction}, r.ax);
        }
        return;
    case 0x47:
        // The working folder is the root of C:, and the program cannot change folders: the
        // current directory is always the root, returned as an empty name.
        if (low(r.dx) != 0 && low(r.dx) != 3)
            return answer(r, DosResult<uint16_t>{DosError::InvalidDrive}, r.ax);
        memory.write8(r.ds, r.si, 0);
        return answer(r, DosResult<uint16_t>{}, 0x0100);
    case 0x56:
        return answer(r, files_.rename(name, read_name(memory, r.es, r.di)), r.ax);
    default:
        return answer(r, DosResult<uint16_t>{DosError::InvalidFunction}, r.ax);
    }
}

bool DosServices::int10(x86::Cpu8086& cpu) {
    x86::Registers& r = cpu.regs;
    const uint8_t function = high(r.ax);
    switch (function) {
    case 0x00: // set mode: the console has one
        return true;
    case 0x02:
        cursor_row_ = high(r.dx);
        cursor_column_ = low(r.dx);
        return true;
    case 0x03:
        r.dx = pair(cursor_row_, cursor_column_);
        r.cx = 0x0607;
        return true;
    case 0x09:
    case 0x0A:
        for (uint16_t i = 0; i < r.cx; ++i)
            put(low(r.ax));
        return true;
    case 0x0E:
        if (low(r.ax) == 0x07)
            return true; // the bell
        put(low(r.ax));
        return true;
    case 0x0F:
        r.ax = pair(80, 3);
        set_high(r.bx, 0);
        return true;
    default:
        unsupported(0x10, function);
        return true;
    }
}

bool DosServices::int16(x86::Cpu8086& cpu) {
    x86::Registers& r = cpu.regs;
    const uint8_t function = high(r.ax);
    switch (function) {
    case 0x00:
    case 0x10:
        if (auto key = read_key())
            r.ax = *key;
        return true;
    case 0x01:
    case 0x11:
        if (key_waiting()) {
            r.ax = next_key();
            set_flag(r, kZeroFlag, false);
        } else {
            set_flag(r, kZeroFlag, true);
        }
        return true;
    default:
        unsupported(0x16, function);
        return true;
    }
}

bool DosServices::int1a(x86::Cpu8086& cpu) {
    x86::Registers& r = cpu.regs;
    if (high(r.ax) != 0x00) {
        unsupported(0x1A, high(r.ax));
        return true;
    }
    const std::tm tm = local_now();
    const uint32_t seconds = static_cast<uint32_t>(tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec);
    // The timer ticks 1193180/65536 (about 18.2) times a second.
    const uint32_t ticks = static_cast<uint32_t>(uint64_t{seconds} * 1193180 / 65536);
    r.cx = static_cast<uint16_t>(ticks >> 16);
    r.dx = static_cast<uint16_t>(ticks);
    set_low(r.ax, 0);
    return true;
}

} // namespace velkor::machine
