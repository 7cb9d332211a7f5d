// The whole-file writer over the system's file descriptors: a buffered stream
// would report a full disk only when its buffer is flushed at close, which
// buffered writers of every kind make easy to overlook.
#include "base/whole_file_writer.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
#else
#include <unistd.h>
#endif

namespace velkor {
namespace {

namespace fs = std::filesystem;

FileCalls& currentCalls() {
    static FileCalls calls = SystemFileCalls();
    return calls;
}

fs::path pathFromUtf8(const std::string& path) {
    return fs::path(std::u8string(path.begin(), path.end()));
}

std::string systemMessage(int error) {
    return std::generic_category().message(error);
}

int createExclusive(const fs::path& path) {
#ifdef _WIN32
    return _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
#endif
}

// A name beside the target that no one else uses: hidden, and unlikely to be
// taken; a clash is retried with the next number.
fs::path temporaryNameFor(const fs::path& target, unsigned attempt) {
    static std::atomic<unsigned> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    const std::string suffix = ".velkor-" + std::to_string(stamp % 1000000007) + "-" +
                               std::to_string(counter++) + "-" + std::to_string(attempt);
    fs::path name = target;
    name.replace_filename("." + target.filename().string() + suffix);
    return name;
}

// Writes every byte, going on after short writes; false with errno set.
bool writeAll(FileCalls& calls, int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const long long written = calls.write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (written == 0)
                errno = ENOSPC; // a device that takes nothing more
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

} // namespace

FileCalls SystemFileCalls() {
#ifdef _WIN32
    return {[](int fd, const char* data, std::size_t size) -> long long {
                return _write(fd, data,
                              static_cast<unsigned>(std::min<std::size_t>(size, 1 << 30)));
            },
            [](int fd) { return _commit(fd); }, [](int fd) { return _close(fd); }};
#else
    return {[](int fd, const char* data, std::size_t size) -> long long {
                return ::write(fd, data, size);
            },
            [](int fd) { return ::fsync(fd); }, [](int fd) { return ::close(fd); }};
#endif
}

void setFileCallsForTesting(FileCalls calls) {
    currentCalls() = std::move(calls);
}

void useSystemFileCalls() {
    currentCalls() = SystemFileCalls();
}

WholeFileWrite WriteWholeFile(const std::string& path, std::string_view bytes) {
    WholeFileWrite result;
    std::error_code error;
    fs::path target = pathFromUtf8(path);
    // Through a link the file it points at is replaced, not the link.
    if (fs::is_symlink(target, error) && fs::exists(target, error))
        target = fs::canonical(target, error);
    const fs::file_status existing = fs::status(target, error);
    if (target.filename().empty() || fs::is_directory(existing)) {
        result.error = systemMessage(EISDIR);
        return result;
    }

    fs::path temporary;
    int fd = -1;
    for (unsigned attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporary = temporaryNameFor(target, attempt);
        fd = createExclusive(temporary);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        result.error = systemMessage(errno);
        return result;
    }
    // The new file keeps the old one's permissions (a read-only flag for the
    // group, say); the system's default mask applies to a file that is new.
    if (fs::exists(existing))
        fs::permissions(temporary, existing.permissions(), error);

    FileCalls& calls = currentCalls();
    int failure = 0;
    if (!writeAll(calls, fd, bytes))
        failure = errno;
    // Devices and some file systems cannot sync; that loses no byte.
    else if (calls.sync(fd) != 0 && errno != EINVAL && errno != ENOTSUP)
        failure = errno;
    if (calls.close(fd) != 0 && failure == 0)
        failure = errno;
    if (failure != 0) {
        result.error = systemMessage(failure);
        fs::remove(temporary, error);
        return result;
    }
    fs::rename(temporary, target, error);
    if (error) {
        result.error = error.message();
        fs::remove(temporary, error);
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace velkor
