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
    std::string_view text = line_.text;
    std::size_t start = 0;
    while (start < text.size() && ascii_space(text[start]))
        ++start;
    constexpr std::string_view kWord = "INCLUDE";
    if (text.size() - start <= kWord.size() ||
        !equals_upper(text.substr(start, kWord.size()), kWord) ||
        !ascii_space(text[start + kWord.size()]))
        return false;
    std::string_view name = text.substr(start + kWord.size());
    name = name.substr(0, name.find(';'));
    while (!name.empty() && ascii_space(name.front()))
        name.remove_prefix(1);
    while (!name.empty() && ascii_space(name.back()))
        name.remove_suffix(1);
    if (name.empty()) {
        report(Msg::OperandExpected);
        return true;
    }
    const std::string file_name(name);
    if (static_cast<std::size_t>(source_.include_level()) >= kMaxIncludeDepth) {
        report(Msg::IncludeTooDeep, file_name);
        return true;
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
            return true;
        }
        if (status == SourceRead::Ok) {
            // Named as found, so that a nested INCLUDE looks beside it.
            std::string shown = path.lexically_normal().string();
            source_.push(std::make_unique<TextSource>(std::move(shown), std::move(contents)), 0);
            return true;
        }
    }
    report(Msg::CannotOpenInclude, file_name);
    return true;
}

} // namespace velkor::mk
