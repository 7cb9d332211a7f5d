// The assemble and link commands: the editor's text copied into the working
// folder under the build name, the tool run there with its two arguments (the
// installation folder and the build name), and its cleaned messages put into
// the Output window. Window effects go through OutputModel and BuildPrompts.
#pragma once

#include "base/output_model.h"

#include <functional>
#include <string>

namespace velkor {

struct BuildSource {
    std::string text;          // the editor's text (GBK bytes), assembled as it is
    std::string buildName;     // the 8.3 base name
    std::string workingPath;   // the working folder as the view holds it
    std::string installFolder; // the folder of the velkor program, where mk and on are
};

class BuildPrompts {
public:
    virtual ~BuildPrompts() = default;
    // A message box with the warning icon and OK.
    virtual void warning(const std::string& caption, const std::string& text) = 0;
};

inline constexpr const char* kAssembleTimeoutCaption = "编译错误 #01";
inline constexpr const char* kLinkTimeoutCaption = "链接错误 #07";
inline constexpr const char* kNoChildFrameCaption = "链接错误 #08";
inline constexpr const char* kNoMainFrameCaption = "链接错误 #09";
std::string AssembleFailedText();
std::string LinkFailedText();

// The working folder with a trailing separator, so that a folder typed without
// one still works.
std::string WorkingFolder(const std::string& workingPath);
// The path of a tool (mk, on, debug) in the installation folder.
std::string ToolPath(const std::string& installFolder, const std::string& tool);

// `whileWaiting` keeps the window painted while the tool runs.
void Assemble(const BuildSource& source, OutputModel& output, BuildPrompts& prompts,
              const std::function<void()>& whileWaiting = {});
void Link(const BuildSource& source, OutputModel& output, BuildPrompts& prompts,
          const std::function<void()>& whileWaiting = {});

} // namespace velkor
