// A fresh folder under the temporary directory for one test, removed with
// everything in it. The name carries the process id and a running number, so
// that two test runs at the same time, or two folders in one test, never meet.
#pragma once

#include <atomic>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace velkor::testing {

class ScratchDir {
public:
    // `purpose` names the folder for a reader of the temporary directory; any
    // byte other than a letter, digit, '-' or '_' becomes '-'.
    explicit ScratchDir(const std::string& purpose) : path_(uniquePath(purpose)) {
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    static std::filesystem::path uniquePath(std::string purpose) {
        static std::atomic<int> made{0};
        for (char& c : purpose) {
            const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                               (c >= '0' && c <= '9') || c == '-' || c == '_';
            if (!plain)
                c = '-';
        }
        return std::filesystem::temp_directory_path() /
               ("velkor-" + purpose + "-" + std::to_string(::getpid()) + "-" +
                std::to_string(made++));
    }

    std::filesystem::path path_;
};

} // namespace velkor::testing
