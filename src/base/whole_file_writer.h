// Writing a whole file so that it is replaced completely or not at all: the
// bytes go to a new file beside the target, and only when every byte was
// written, synced to the disk and the file closed without an error does it
// take the target's name. On a full disk, a lost network share or a folder
// that cannot be written, the old file stays as it was and no temporary file
// is left. Every file the IDE writes for the user (sources, the working copy
// for the tools, the wizard's file, the settings) goes through here.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace velkor {

struct WholeFileWrite {
    bool ok = false;
    std::string error; // the system's reason when not ok
};

WholeFileWrite WriteWholeFile(const std::string& path, std::string_view bytes);

// The system calls the writer makes on the new file, each answering as the
// system call does (-1 with errno set on failure). Tests put their own in
// place to play a full disk, a failing sync or a failing close.
struct FileCalls {
    std::function<long long(int fd, const char* data, std::size_t size)> write;
    std::function<int(int fd)> sync;
    std::function<int(int fd)> close;
};

// The system's own calls.
FileCalls SystemFileCalls();
void setFileCallsForTesting(FileCalls calls);
void useSystemFileCalls();

} // namespace velkor
