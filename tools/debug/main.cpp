// debug [--console] [--cpu 8086|186|286|386] [--limit N] [NAME.EXE|NAME.COM [arguments]]: the
// command processor on stdin and stdout.
// --console: the input comes from a console window that shows what is typed (the IDE's), so a
// line a program reads is not echoed a second time.
// --cpu: the processor the program runs on and U lists for (default: the machine's, a 386).
// --limit: the instructions a G or P runs before it gives control back (default 10,000,000), so
// that a program that never ends cannot hang a script; G continues it.
#include "debug/session.h"

#include <charconv>
#include <cstdint>
#include <iostream>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    // Buffered stdin lets DOS's "key waiting?" calls see typed-ahead input.
    std::ios::sync_with_stdio(false);
    velkor::debug::Session session(std::cin, std::cout);
    int first = 1;
    bool shown_by_console = false;
    for (; first < argc; ++first) {
        const std::string option = argv[first];
        if (option == "--console") {
            shown_by_console = true;
        } else if (option == "--cpu" && first + 1 < argc) {
            const auto level = velkor::machine::cpu_by_name(argv[++first]);
            if (!level) {
                std::cerr << "debug: the processor is one of 8086, 186, 286, 386\n";
                return 1;
            }
            session.machine().cpu().level = *level;
        } else if (option == "--limit" && first + 1 < argc) {
            const std::string count = argv[++first];
            uint64_t limit = 0;
            const auto [end, ec] =
                std::from_chars(count.data(), count.data() + count.size(), limit);
            if (ec != std::errc{} || end != count.data() + count.size() || limit == 0) {
                std::cerr << "debug: --limit takes a number of instructions above 0\n";
                return 1;
            }
            session.set_run_limit(limit);
        } else {
            break;
        }
    }
    // A terminal shows typed lines itself; piped input is shown as DOS shows a typed line.
    session.set_echo_lines(!shown_by_console && ::isatty(STDIN_FILENO) == 0);
    if (argc > first) {
        std::string arguments;
        for (int i = first + 1; i < argc; ++i)
            arguments += std::string(" ") + argv[i];
        if (!session.start(argv[first], arguments)) {
            std::cout.flush();
            return 1;
        }
    }
    session.run();
    std::cout.flush();
    return 0;
}
