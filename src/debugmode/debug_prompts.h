// The questions the debugging mode asks, with their texts. The application answers them with
// message boxes; tests answer them with fakes.
#pragma once

#include <string>
#include <vector>

namespace velkor {

inline constexpr const char* kRebuildCaption = "调试";
inline constexpr const char* kRebuildText = "调试时源程序被修改了，程序和源程序的行已对不上。\n\n"
                                            "要重新汇编、链接并从头开始调试吗？断点会保留。";

// Source files rewritten on disk after their program was built (file names); keptAs names
// the copy the disk's version of the assembled source is kept in before the editor's text
// replaces it (empty when they are the same).
inline std::string DiskChangeText(const std::vector<std::string>& files,
                                  const std::string& keptAs) {
    std::string text = "调试时，磁盘上的源程序文件被改写了（或比程序新）：\n";
    for (const std::string& file : files)
        text += "    " + file + "\n";
    text += "\n程序是用旧的文本生成的，它的行和这些文件已对不上。\n\n"
            "要重新汇编、链接并从头开始调试吗？断点会保留。";
    if (!keptAs.empty())
        text += "\n\n重新汇编用的是编辑器中的文本；磁盘上被改写的版本会先另存为 " + keptAs + "。";
    return text;
}

class DebugPrompts {
public:
    virtual ~DebugPrompts() = default;
    // The source was edited while its program is debugged: true to assemble, link and start
    // again; false to go on with the program as it is (its line marks hidden).
    virtual bool rebuildAfterEdit() = 0;
    // Source files changed on disk (the text from DiskChangeText()): true to assemble, link and
    // start again; false to go on with the program as it is.
    virtual bool rebuildAfterDiskChange(const std::string& text) = 0;
};

} // namespace velkor
