// Plain byte search with ASCII case folding and word boundaries.
#include "editor/widgets/find_text.h"

#include <algorithm>
#include <cctype>

namespace velkor {

namespace {

bool isWordByte(unsigned char c) {
    return std::isalnum(c) != 0 || c == '_' || c >= 0x80;
}

bool matchesAt(std::string_view text, std::string_view needle, std::size_t at, bool matchCase) {
    for (std::size_t i = 0; i < needle.size(); ++i) {
        const auto a = static_cast<unsigned char>(text[at + i]);
        const auto b = static_cast<unsigned char>(needle[i]);
        if (a != b && (matchCase || std::tolower(a) != std::tolower(b)))
            return false;
    }
    return true;
}

bool isWholeWord(std::string_view text, std::size_t at, std::size_t length) {
    const bool before = at == 0 || !isWordByte(static_cast<unsigned char>(text[at - 1]));
    const std::size_t end = at + length;
    const bool after = end >= text.size() || !isWordByte(static_cast<unsigned char>(text[end]));
    return before && after;
}

} // namespace

std::optional<CharRange> FindInText(std::string_view text, std::string_view needle, Pos from,
                                    const FindOptions& options) {
    if (needle.empty() || needle.size() > text.size())
        return std::nullopt;
    const std::size_t lastStart = text.size() - needle.size();
    const auto accept = [&](std::size_t at) {
        return matchesAt(text, needle, at, options.matchCase) &&
               (!options.wholeWord || isWholeWord(text, at, needle.size()));
    };
    const auto found = [&](std::size_t at) {
        return CharRange{static_cast<Pos>(at), static_cast<Pos>(at + needle.size())};
    };
    if (options.forward) {
        for (auto at = static_cast<std::size_t>(std::max<Pos>(from, 0)); at <= lastStart; ++at)
            if (accept(at))
                return found(at);
        return std::nullopt;
    }
    const Pos latestEnd = std::min<Pos>(from, static_cast<Pos>(text.size()));
    for (Pos at = latestEnd - static_cast<Pos>(needle.size()); at >= 0; --at)
        if (accept(static_cast<std::size_t>(at)))
            return found(static_cast<std::size_t>(at));
    return std::nullopt;
}

} // namespace velkor
