// Assemble and link: source copy, tool run, message capture into Output rows.
#include "build/build_commands.h"

#include "base/gbk.h"
#include "base/source_file.h"
#include "build/message_capture.h"
#include "build/tool_runner.h"

#include <filesystem>

namespace velkor {

namespace {

constexpr int kToolTimeoutMs = 10000;

void addRow(OutputModel& output, const std::string& column0, const std::string& column1) {
    // Tools write GBK; the Output window holds UTF-8 text.
    const OutputLine row{gbkToUtf8(column0), gbkToUtf8(column1)};
    output.AddOutputLine(&row, false);
}

std::string failureDetail(const ToolRunResult& result, const std::string& tool) {
    switch (result.status) {
    case ToolRunResult::NotStarted:
        return "无法启动 " + tool + ": " + result.detail;
    case ToolRunResult::TimedOut:
        return tool + " 在 10 秒内没有完成。";
    case ToolRunResult::NoMessageFile:
        return tool + " 没有留下信息文件: " + result.detail;
    case ToolRunResult::Read:
        break;
    }
    return {};
}

// Runs the tool and turns its message file into rows with `filter`; false
// (after the message box) when the file could not be read.
template <typename Filter>
bool runAndCapture(const BuildSource& source, const std::string& tool, const std::string& extension,
                   OutputModel& output, BuildPrompts& prompts, const char* caption,
                   const std::string& failedText, const std::function<void()>& whileWaiting,
                   Filter filter) {
    ToolRun run;
    run.program = ToolPath(source.installFolder, tool);
    run.arguments = {source.installFolder +
                         static_cast<char>(std::filesystem::path::preferred_separator),
                     source.buildName};
    if (tool == "mk")
        run.arguments.push_back("-g"); // line numbers and names for the debugger (NAME.dbg)
    run.workingFolder = WorkingFolder(source.workingPath);
    run.messageFile = source.buildName + extension;
    run.timeoutMs = kToolTimeoutMs;
    const ToolRunResult result = RunTool(run, whileWaiting);
    if (result.status != ToolRunResult::Read) {
        prompts.warning(caption, failedText + "\n\n" + failureDetail(result, tool));
        return false;
    }
    for (const std::string& line : SplitMessageLines(result.messages))
        if (const std::optional<OutputLine> row = filter(line))
            addRow(output, row->column0, row->column1);
    return true;
}

// Another file in the same folder whose name differs from `path`'s only in
// letter case (none where file names ignore case).
bool hasCaseTwin(const std::string& path) {
    const std::filesystem::path file(path);
    const std::string name = file.filename().string();
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path(), error)) {
        const std::string other = entry.path().filename().string();
        if (other != name && toLowerAscii(other) == toLowerAscii(name))
            return true;
    }
    return false;
}

} // namespace

std::string AssembleFailedText() {
    return std::string("很抱歉,因为任何可能发生的意外导致了编译没有能够成功完成,请重试!\n\n") +
           kSupportParagraph;
}

std::string LinkFailedText() {
    return std::string("很抱歉,因为任何可能发生的意外导致了链接没有能够成功完成,请重试!\n\n") +
           kSupportParagraph;
}

std::string WorkingFolder(const std::string& workingPath) {
    std::string folder = workingPath;
    if (!folder.empty() && folder.back() != '/' &&
        folder.back() != static_cast<char>(std::filesystem::path::preferred_separator))
        folder += static_cast<char>(std::filesystem::path::preferred_separator);
    return folder;
}

std::string ToolPath(const std::string& installFolder, const std::string& tool) {
#ifdef _WIN32
    const std::string suffix = ".exe";
#else
    const std::string suffix;
#endif
    return (std::filesystem::path(installFolder) / (tool + suffix)).string();
}

void Assemble(const BuildSource& source, OutputModel& output, BuildPrompts& prompts,
              const std::function<void()>& whileWaiting) {
    output.SetOutputColumns("错误编号", "编译信息", false);
    output.DeleteAllItems();
    addRow(output, "", "Assembling ......");
    const std::string copy = WorkingFolder(source.workingPath) + source.buildName + ".asm";
    std::error_code error;
    const bool copyIsNew = !std::filesystem::exists(copy, error);
    const SavedSource saved = SaveSourceFile(copy, source.text);
    if (!saved.ok) {
        prompts.warning(kAssembleTimeoutCaption, AssembleFailedText() + "\n\n" + saved.error);
        return;
    }
    const std::string sourceName = toLowerAscii(source.buildName + ".asm");
    runAndCapture(source, "mk", ".log", output, prompts, kAssembleTimeoutCaption,
                  AssembleFailedText(), whileWaiting,
                  [&](const std::string& line) { return AssemblerLineFilter(line, sourceName); });
    // Where letter case tells names apart, the copy (hello.asm) can land beside
    // the student's own file under the same name in other letters (HELLO.Asm,
    // as the wizard names it): a second source that DOS would see as the same
    // file. A copy made only for the assembler goes again once it has run.
    if (copyIsNew && hasCaseTwin(copy))
        std::filesystem::remove(copy, error);
}

void Link(const BuildSource& source, OutputModel& output, BuildPrompts& prompts,
          const std::function<void()>& whileWaiting) {
    output.SetOutputColumns("其它信息", "链接信息", true);
    output.DeleteAllItems();
    addRow(output, "", "Linking ......");
    runAndCapture(source, "on", ".lng", output, prompts, kLinkTimeoutCaption, LinkFailedText(),
                  whileWaiting, [](const std::string& line) { return LinkerLineFilter(line); });
}

} // namespace velkor
