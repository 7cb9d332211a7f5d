// The build-name rule. DOS accepts more punctuation in names than kept here,
// but the name also travels through DOS command lines and batch text, where
// characters such as % & < > | carry meaning; letters, digits, '_', '-' and
// '~' are safe everywhere, '-' only after the first character.
#include "base/build_name.h"

#include "base/source_file.h"

#include <array>
#include <string_view>

namespace velkor {
namespace {

constexpr std::size_t kDosBaseLength = 8;
constexpr std::size_t kKeptBeforeTilde = 6;

bool safeInDosName(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '~';
}

// DOS opens a device for these names whatever the extension: "con.exe" is the console.
bool isDeviceName(std::string_view name) {
    static constexpr std::array<std::string_view, 4> kDevices{"con", "prn", "aux", "nul"};
    for (std::string_view device : kDevices)
        if (name == device)
            return true;
    return name.size() == 4 && (name.starts_with("com") || name.starts_with("lpt")) &&
           name[3] >= '1' && name[3] <= '9';
}

} // namespace

std::string DosBaseName(const std::string& fileName) {
    std::string name = toLowerAscii(fileName);
    if (endsWithAsm(name))
        name.resize(name.size() - 4);

    std::string cleaned;
    bool changed = false;
    for (char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        // A name that began with '-' would reach the tools as an option.
        if (safeInDosName(c) && !(c == '-' && cleaned.empty())) {
            cleaned += c;
            continue;
        }
        changed = true;
        if (c == ' ' || c == '.')
            continue; // dropped, as the system's own short names drop them
        if (byte < 0x80 || (byte & 0xC0) != 0x80)
            cleaned += '_'; // one '_' per character: UTF-8 continuation bytes add none
    }
    if (cleaned.empty())
        return cleaned;
    if (changed || cleaned.size() > kDosBaseLength || isDeviceName(cleaned))
        return cleaned.substr(0, kKeptBeforeTilde) + "~1";
    return cleaned;
}

std::string SetBuildName(const std::string& path, const DocumentNames& document,
                         UserPrompts& prompts) {
    const std::string& name = !path.empty()                ? path
                              : !document.pathName.empty() ? document.pathName
                                                           : document.title;
    std::string buildName = name.empty() ? std::string() : DosBaseName(fileNameOf(name));
    if (buildName.empty()) {
        prompts.usingTempName();
        buildName = "temp";
    }
    return buildName;
}

} // namespace velkor
