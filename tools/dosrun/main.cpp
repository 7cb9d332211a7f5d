// dosrun [options] NAME.EXE|NAME.COM [arguments]: runs a DOS program on the machine. Each byte
// of stdin is a key (LF is Enter; a NUL byte and a scan code are a cursor or function key,
// printf '\0H' is Up); the program's DOS and BIOS output is copied to stdout; when
// the program ends or is stopped, the text screen (80x25) is written as a dump.
//   -n, --limit N        stop after N instructions (default 100000000)
//   -a, --attributes     after each screen line, a line of its 80 attributes in hexadecimal
//   -s, --screen FILE    write the dump to FILE instead of stdout ("-" for stdout)
//   -q, --quiet          no copy of the program's output on stdout
//       --clock "YYYY-MM-DD HH:MM:SS"   the machine's clock at the start (default: now)
//       --cpu 8086|186|286|386           the processor (default 386)
// Exit status: the program's exit code when it ended; 2 when it was stopped (limit, fault,
// invalid instruction, input ended while it waited for a key), with the reason on stderr;
// 1 when it could not be loaded or the options are wrong.
#include "machine/machine.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

namespace {

using velkor::machine::Machine;
using velkor::machine::Stop;

constexpr uint64_t kDefaultLimit = 100'000'000;

int usage(const char* message) {
    std::cerr << "dosrun: " << message << "\n"
              << "usage: dosrun [-n LIMIT] [-a] [-s FILE] [-q] [--clock \"YYYY-MM-DD HH:MM:SS\"] "
                 "[--cpu 8086|186|286|386] NAME.EXE|NAME.COM [arguments]\n";
    return 1;
}

std::string position(const Machine& machine) {
    char text[16];
    std::snprintf(text, sizeof text, "%04X:%04X", machine.regs().cs, machine.regs().ip);
    return text;
}

} // namespace

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false); // buffered stdin lets "key waiting?" see typed-ahead keys
    uint64_t limit = kDefaultLimit;
    bool attributes = false, quiet = false;
    std::string screen_file = "-";
    std::optional<velkor::machine::ClockStart> clock;
    auto cpu = Machine::kDefaultCpu;
    int i = 1;
    for (; i < argc && argv[i][0] == '-'; ++i) {
        const std::string_view option = argv[i];
        const bool has_value = i + 1 < argc;
        if ((option == "-n" || option == "--limit") && has_value) {
            char* end = nullptr;
            limit = std::strtoull(argv[++i], &end, 10);
            if (*end != '\0' || limit == 0)
                return usage("the limit is a positive number of instructions");
        } else if (option == "-a" || option == "--attributes") {
            attributes = true;
        } else if ((option == "-s" || option == "--screen") && has_value) {
            screen_file = argv[++i];
        } else if (option == "-q" || option == "--quiet") {
            quiet = true;
        } else if (option == "--clock" && has_value) {
            velkor::machine::ClockStart start;
            int hour = 0, minute = 0, second = 0;
            if (std::sscanf(argv[++i], "%d-%d-%d %d:%d:%d", &start.year, &start.month, &start.day,
                            &hour, &minute, &second) != 6 ||
                start.month < 1 || start.month > 12 || start.day < 1 || start.day > 31 ||
                hour > 23 || minute > 59 || second > 59 || hour < 0 || minute < 0 || second < 0)
                return usage("the clock is given as \"YYYY-MM-DD HH:MM:SS\"");
            start.seconds = static_cast<uint32_t>(hour * 3600 + minute * 60 + second);
            clock = start;
        } else if (option == "--cpu" && has_value) {
            const auto level = velkor::machine::cpu_by_name(argv[++i]);
            if (!level)
                return usage("the processor is one of 8086, 186, 286, 386");
            cpu = *level;
        } else {
            return usage(("unknown option " + std::string(option)).c_str());
        }
    }
    if (i >= argc)
        return usage("no program named");
    const std::string program = argv[i];
    std::string tail;
    for (++i; i < argc; ++i)
        tail += std::string(" ") + argv[i];

    Machine machine;
    machine.cpu().level = cpu;
    machine.dos().set_note_prefix("dosrun");
    if (!quiet)
        machine.dos().set_mirror(&std::cout);
    machine.use_input(std::cin);
    if (clock)
        machine.set_clock_start(*clock);
    const auto loaded = machine.load(program, tail);
    if (!loaded.ok) {
        std::cerr << "dosrun: " << program << ": " << loaded.error << "\n";
        return 1;
    }

    const Stop stop = machine.run(limit);
    machine.dos().finish_line();
    std::cout.flush();
    int status = 2;
    switch (stop) {
    case Stop::Exited:
        status = *machine.exit_code();
        break;
    case Stop::Budget:
        std::cerr << "dosrun: stopped after " << limit << " instructions at " << position(machine)
                  << "\n";
        break;
    case Stop::InputEnded:
    case Stop::WaitingForKey:
        std::cerr << "dosrun: the input ended while the program waited for a key at "
                  << position(machine) << "\n";
        break;
    default:
        std::cerr << "dosrun: " << machine.fault() << "\n";
        break;
    }

    const std::string dump = machine.video().text_dump(attributes);
    if (screen_file == "-") {
        std::cout << dump;
        std::cout.flush();
    } else {
        std::ofstream out(screen_file, std::ios::binary);
        out << dump;
        if (!out) {
            std::cerr << "dosrun: cannot write " << screen_file << "\n";
            return 1;
        }
    }
    return status;
}
