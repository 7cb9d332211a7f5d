// Runs one build tool (mk or on) the way the build commands need it: started
// directly with an argument list (never through a shell) in the working
// folder, waited for at most a time-out while the caller keeps its window
// painted, then its message file read. The old message file is removed first,
// so a stale one is never taken for this run's.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace velkor {

struct ToolRun {
    std::string program; // full path of the tool
    std::vector<std::string> arguments;
    std::string workingFolder; // the tool's current folder
    std::string messageFile;   // relative to the working folder
    int timeoutMs = 10000;
};

struct ToolRunResult {
    enum Status {
        Read,          // the tool ended and its message file was read
        NotStarted,    // the program could not be started
        TimedOut,      // still running at the time-out (it was stopped)
        NoMessageFile, // ended without leaving a readable, non-empty message file
    };
    Status status = NotStarted;
    std::string messages; // the message file's bytes when Read
    std::string detail;   // why not, for the user
};

// `whileWaiting` is called every few milliseconds while the tool runs.
ToolRunResult RunTool(const ToolRun& run, const std::function<void()>& whileWaiting = {});

} // namespace velkor
