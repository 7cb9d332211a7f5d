#include "mk/dos_path.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>

namespace velkor::mk {

namespace {

namespace fs = std::filesystem;

bool same_in_any_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
               return lower(x) == lower(y);
           });
}

// The entry of folder named like name in any case, the first in name order.
std::optional<std::string> entry_in_any_case(const fs::path& folder, const std::string& name) {
    std::error_code ec;
    std::optional<std::string> found;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string candidate = it->path().filename().string();
        if (same_in_any_case(candidate, name) && (!found || candidate < *found))
            found = std::move(candidate);
    }
    return found;
}

} // namespace

std::string dos_path(std::string_view written) {
    std::string path(written);
    std::replace(path.begin(), path.end(), '\\', '/');
    std::error_code ec;
    if (fs::exists(path, ec) || ec)
        return path;
    const fs::path wanted(path);
    fs::path resolved = wanted.root_path();
    for (const fs::path& part : wanted.relative_path()) {
        const std::string name = part.string();
        const fs::path exact = resolved.empty() ? part : resolved / part;
        if (name == "." || name == ".." || fs::exists(exact, ec)) {
            resolved = exact;
            continue;
        }
        const auto found = entry_in_any_case(resolved.empty() ? fs::path(".") : resolved, name);
        if (!found)
            return path;
        resolved = resolved.empty() ? fs::path(*found) : resolved / *found;
    }
    return resolved.string();
}

} // namespace velkor::mk
