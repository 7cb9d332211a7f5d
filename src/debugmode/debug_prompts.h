// The questions the debugging mode asks, with their texts. The application answers them with
// message boxes; tests answer them with fakes.
#pragma once

namespace velkor {

inline constexpr const char* kRebuildCaption = "调试";
inline constexpr const char* kRebuildText = "调试时源程序被修改了，程序和源程序的行已对不上。\n\n"
                                            "要重新汇编、链接并从头开始调试吗？断点会保留。";

class DebugPrompts {
public:
    virtual ~DebugPrompts() = default;
    // The source was edited while its program is debugged: true to assemble, link and start
    // again; false to go on with the program as it is (its line marks hidden).
    virtual bool rebuildAfterEdit() = 0;
};

} // namespace velkor
