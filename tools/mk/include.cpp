// INCLUDE: finds the named file (beside the including file, in the current folder, then in the
// include folders given to the assembler) and pushes it on the source stack, where its lines
// keep their own numbers so that messages name the included file and its line.
#include "mk/assembler_impl.h"
#include "mk/dos_path.h"

#include <filesystem>

namespace velkor::mk {

namespace {

namespace fs = std::filesystem;

// A pathological include chain stops here, well before memory or the stack would.
constexpr std::size_t kMaxIncludeDepth = 16;

} // namespace

bool Assembler::include_line() {
    const std::string_view text = skip_blanks(line_.text);
    constexpr std::string_view kWord = "INCLUDE";
    // Asked of every line: the first letter (set bit 5 makes it lower case) turns almost all of
    // them away.
    if (text.size() <= kWord.size() || (text[0] | 0x20) != 'i' ||
        !equals_upper(text.substr(0, kWord.size()), kWord) || !ascii_space(text[kWord.size()]))
        return false;
    include_file(text.substr(kWord.size()));
    return true;
}

void Assembler::include_file(std::string_view rest) {
    std::string_view name = rest.substr(0, rest.find(';'));
    while (!name.empty() && ascii_space(name.front()))
        name.remove_prefix(1);
    while (!name.empty() && ascii_space(name.back()))
        name.remove_suffix(1);
    if (name.empty()) {
        report(Msg::OperandExpected);
        return;
    }
    const std::string file_name(name);
    if (static_cast<std::size_t>(source_.include_level()) >= kMaxIncludeDepth) {
        report(Msg::IncludeTooDeep, file_name);
        return;
    }
    const std::string& including = last_file_.empty() ? source_name_ : last_file_;
    // The name as DOS reads it: LIB\IO.INC is lib/io.inc in any letter case.
    std::vector<fs::path> candidates;
    const std::string host_name = dos_path(file_name);
    if (fs::path(host_name).is_absolute()) {
        candidates.emplace_back(host_name);
    } else {
        candidates.emplace_back(dos_path((fs::path(including).parent_path() / host_name).string()));
        candidates.emplace_back(host_name);
        for (const auto& dir : options_.include_dirs)
            candidates.emplace_back(dos_path((fs::path(dir) / host_name).string()));
    }
    for (const auto& path : candidates) {
        std::string contents;
        const SourceRead status = read_source_file(path, contents);
        if (status == SourceRead::TooLarge) {
            report(Msg::IncludeTooLarge, file_name);
            return;
        }
        if (status == SourceRead::Ok) {
            // Named as found, so that a nested INCLUDE looks beside it.
            std::string shown = path.lexically_normal().string();
            source_.push(std::make_unique<TextSource>(std::move(shown), std::move(contents)), 0);
            return;
        }
    }
    report(Msg::CannotOpenInclude, file_name);
}

} // namespace velkor::mk
