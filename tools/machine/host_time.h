// The host's local time, broken down, on every platform the tools build for.
#pragma once

#include <ctime>

namespace velkor::machine {

inline std::tm local_time(std::time_t when) {
    std::tm tm{};
#ifdef _WIN32
    localtime_s(&tm, &when);
#else
    localtime_r(&when, &tm);
#endif
    return tm;
}

} // namespace velkor::machine
