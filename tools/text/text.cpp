// ASCII upper case and hex numbers for every tool (see text.h).
#include "text/text.h"

namespace velkor::text {

std::string to_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = ascii_upper(c);
    return out;
}

std::string hex(uint64_t value, int min_digits) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    char digits[16];
    int n = 0;
    do {
        digits[n++] = kDigits[value & 15];
        value >>= 4;
    } while (value != 0);
    std::string out(static_cast<std::size_t>(min_digits > n ? min_digits - n : 0), '0');
    while (n > 0)
        out += digits[--n];
    return out;
}

} // namespace velkor::text
