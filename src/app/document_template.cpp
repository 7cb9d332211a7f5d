// The document template's names.
#include "app/document_template.h"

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

} // namespace velkor
