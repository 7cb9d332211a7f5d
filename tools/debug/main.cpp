// debug [NAME.EXE|NAME.COM [arguments]]: the command processor on stdin and stdout.
#include "debug/session.h"

#include <iostream>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    // Buffered stdin lets DOS's "key waiting?" calls see typed-ahead input.
    std::ios::sync_with_stdio(false);
    velkor::debug::Session session(std::cin, std::cout);
    // A terminal shows typed lines itself; piped input is shown as DOS shows a typed line.
    session.set_echo_lines(::isatty(STDIN_FILENO) == 0);
    if (argc > 1) {
        std::string arguments;
        for (int i = 2; i < argc; ++i)
            arguments += std::string(" ") + argv[i];
        if (!session.start(argv[1], arguments)) {
            std::cout.flush();
            return 1;
        }
    }
    session.run();
    std::cout.flush();
    return 0;
}
