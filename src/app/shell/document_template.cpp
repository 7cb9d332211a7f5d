// The document template's names and the command line's file.
#include "app/shell/document_template.h"

#include <string_view>

namespace velkor {

std::string DocumentTemplate::field(int index) {
    std::string_view rest = kTemplateString;
    for (int i = 0; i < index; ++i) {
        const auto newline = rest.find('\n');
        if (newline == std::string_view::npos)
            return {};
        rest.remove_prefix(newline + 1);
    }
    return std::string(rest.substr(0, rest.find('\n')));
}

std::string DocumentTemplate::nextUntitledTitle() {
    return field(2) + std::to_string(++m_untitledCount);
}

std::optional<std::string> FileFromCommandLine(const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments)
        if (!argument.empty() && argument[0] != '-')
            return argument;
    return std::nullopt;
}

} // namespace velkor
