// The program wizard's decisions that need no window: the ".Asm" extension
// rule, which buttons are enabled on which page, the code-segment question,
// the confirmation texts, and the generator's run (file, symbols, messages)
// behind small callbacks so that it can be tested without dialogs.
#pragma once

#include "wizard/skeleton.h"

#include <functional>
#include <string>

namespace velkor {

class SymbolSink;

inline constexpr const char* kWizardStepCaptions[] = {
    "Velkor集成开发工具Wizard向导-- 第一步",
    "Velkor集成开发工具Wizard向导-- 第二步",
    "Velkor集成开发工具Wizard向导-- 第三步",
};
inline constexpr const char* kWizardFrameCaption =
    "Velkor 可视化汇编语言集成开发环境－－Wizard向导";
inline constexpr const char* kNoCodeSegmentText = "您确认不需要代码段吗?";
inline constexpr const char* kNoCodeSegmentCaption = "您在干什么?";
inline constexpr const char* kConfirmCaption = "请确认新文件及将生成的代码信息";
inline constexpr const char* kCreateFailedText = "请确认这个路径存在并且文件名合法:";
inline constexpr const char* kCreateFailedCaption = "文件创建失败:";
inline constexpr const char* kReplaceCaption = "文件已经存在";
inline constexpr const char* kReplaceText =
    "这个文件已经存在:\n%1\n\n要用生成的代码替换它吗? 原来的内容将会丢失。";

// ".Asm" is appended unless the name is longer than four characters and ends
// in ".asm" in any case ("hello" -> "hello.Asm", ".asm" -> ".asm.Asm").
std::string WithAsmExtension(const std::string& fileName);

struct WizardButtons {
    bool back = false;   // "< 上一步"
    bool next = false;   // "下一步 >"
    bool finish = false; // "完成"
    friend bool operator==(const WizardButtons&, const WizardButtons&) = default;
};

// Back only after the first page, Next only before the last and with a name,
// Finish on every page once a name is typed.
WizardButtons WizardButtonStates(int currentPage, int pageCount, bool fileNameEmpty);

// The five texts of the confirmation dialog.
struct ConfirmationTexts {
    std::string path;
    std::string codeSegment;
    std::string dataSegment;
    std::string stackSegment;
    std::string returnMethod;
    friend bool operator==(const ConfirmationTexts&, const ConfirmationTexts&) = default;
};
ConfirmationTexts MakeConfirmationTexts(const WizardChoices& choices);

// What the generator needs from the windows around it.
struct SkeletonHost {
    // Asked when the file exists already; false keeps the old file untouched.
    std::function<bool(const std::string& path)> confirmReplace;
    // The creation failure message (text followed by the path).
    std::function<void(const std::string& message)> reportFailure;
    // Opens the path as a document; called whether or not writing succeeded,
    // so that the document layer reports a missing file itself.
    std::function<void(const std::string& path)> openDocument;
};

enum class SkeletonOutcome { Written, Declined, CreateFailed, WriteFailed };

// Runs the generator after a wizard that ended with OK: the column widths are
// read again from the store (the values in `widths` stay when a read fails),
// the text is written to choices.path(), the four skeleton symbols reach
// `symbols` (when given) if a code segment was asked for, and the file is
// opened. An existing file is replaced only when the host agrees.
SkeletonOutcome GenerateSkeletonFile(const WizardChoices& choices, ColumnWidths& widths,
                                     SymbolSink* symbols, const SkeletonHost& host);

} // namespace velkor
