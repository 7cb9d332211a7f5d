// Message numbers and texts, as one table indexed by Msg, made from message_list.h.
#include "mk/messages.h"

#include <array>
#include <cstdio>

namespace velkor::mk {

namespace {

constexpr std::array<MessageInfo, static_cast<std::size_t>(Msg::Count)> kMessages = {{
#define VELKOR_MK_MESSAGE(id, number, text) {number, text},
#include "mk/message_list.h"
#undef VELKOR_MK_MESSAGE
}};

} // namespace

const MessageInfo& message_info(Msg m) {
    return kMessages[static_cast<std::size_t>(m)];
}

bool is_warning(Msg m) {
    return message_info(m).number >= 4000;
}

std::string format_message(Msg m, std::string_view argument) {
    const MessageInfo& info = message_info(m);
    std::string text;
    text += is_warning(m) ? "warning A" : "error A";
    text += std::to_string(info.number);
    text += ": ";
    std::string_view t = info.text;
    auto pos = t.find("%s");
    if (pos == std::string_view::npos) {
        text += t;
    } else if (argument.empty() && pos >= 1 && t.substr(pos - 1, 4) == "(%s)") {
        // No name to show: drop the brackets and the blank before them.
        const std::size_t cut = pos - 1 - (pos >= 2 && t[pos - 2] == ' ' ? 1 : 0);
        text += t.substr(0, cut);
        text += t.substr(pos + 3);
    } else {
        text += t.substr(0, pos);
        text += argument;
        text += t.substr(pos + 2);
    }
    return text;
}

} // namespace velkor::mk
