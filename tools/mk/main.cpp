// mk: the Velkor assembler's entry point; everything else is in the velkor_mk library.
#include "mk/driver.h"

#include <iostream>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    try {
        return velkor::mk::run_mk(args, std::cout);
    } catch (const std::exception& e) {
        std::cout << "mk: internal error: " << e.what() << "\n";
        return 3;
    }
}
