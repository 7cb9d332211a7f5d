// The assembler's messages: every error (A2nnn) and warning (A4nnn) with its number and wording,
// numbered and worded in the tradition of the classic 16-bit assemblers so that students can look
// them up in their textbooks. The rows are in message_list.h; Msg names them.
#pragma once

#include <string>
#include <string_view>

namespace velkor::mk {

enum class Msg {
#define VELKOR_MK_MESSAGE(id, number, text) id,
#include "mk/message_list.h"
#undef VELKOR_MK_MESSAGE
    Count,
};

struct MessageInfo {
    int number; // 2000-2999 errors, 4000-4999 warnings
    const char* text;
};

const MessageInfo& message_info(Msg m);
bool is_warning(Msg m);
// "error A2009: Symbol not defined (FOO)" (without file and line).
std::string format_message(Msg m, std::string_view argument = {});

} // namespace velkor::mk
