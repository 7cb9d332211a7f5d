// Entry point of the linker `on`; the work is in driver.cpp.
#include "on/driver.h"

int main(int argc, char** argv) {
    return velkor::on::run(std::vector<std::string>(argv + 1, argv + argc));
}
