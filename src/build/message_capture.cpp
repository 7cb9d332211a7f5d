// Message-file lines and their filters.
#include "build/message_capture.h"

#include <cctype>

namespace velkor {

std::vector<std::string> SplitMessageLines(std::string_view bytes) {
    std::vector<std::string> lines;
    std::string line;
    for (char byte : bytes) {
        if (byte != '\r' && byte != '\n') {
            line += byte;
        } else if (!line.empty()) {
            lines.push_back(std::move(line));
            line.clear();
        }
    }
    return lines;
}

bool IsBannerLine(std::string_view line) {
    return line.starts_with("Microsoft (R)") || line.starts_with("Copyright (C)");
}

std::optional<OutputLine> AssemblerLineFilter(std::string_view line, std::string_view sourceName) {
    const std::size_t n = sourceName.size();
    bool errorLine = line.size() >= n;
    for (std::size_t i = 0; errorLine && i < n; ++i)
        errorLine = std::tolower(static_cast<unsigned char>(line[i])) ==
                    std::tolower(static_cast<unsigned char>(sourceName[i]));
    if (errorLine) {
        std::string location;
        std::string_view rest = line;
        for (int colon = 0; colon < 3; ++colon) {
            const std::size_t k = rest.find(':');
            if (k == std::string_view::npos)
                break;
            location.append(rest.substr(0, k + 1));
            rest.remove_prefix(k + 1);
        }
        location.erase(0, std::min(n, location.size()));
        return OutputLine{location, std::string(rest)};
    }
    if (IsBannerLine(line))
        return std::nullopt;
    return OutputLine{"", std::string(line)};
}

std::optional<OutputLine> LinkerLineFilter(std::string_view line) {
    if (IsBannerLine(line))
        return std::nullopt;
    return OutputLine{"", std::string(line)};
}

} // namespace velkor
