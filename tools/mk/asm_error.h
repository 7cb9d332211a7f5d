// An error inside a statement: thrown by fail() wherever it is found and reported once per line
// by the statement loop (or by the part that catches it to go on).
#pragma once

#include "mk/messages.h"

#include <string>

namespace velkor::mk {

struct AsmError {
    Msg msg;
    std::string argument;
};

[[noreturn]] inline void fail(Msg m, std::string argument = {}) {
    throw AsmError{m, std::move(argument)};
}

} // namespace velkor::mk
