// A disk that fills up, for tests of anything that writes files: while a
// FullDisk lives, the whole-file writer's system calls take only `bytesFree`
// more bytes and then fail with ENOSPC, as a full disk does.
#pragma once

#include "base/whole_file_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <unistd.h>

namespace velkor::testing {

class FullDisk {
public:
    explicit FullDisk(std::size_t bytesFree = 0) {
        FileCalls calls = SystemFileCalls();
        calls.write = [this](int fd, const char* data, std::size_t size) -> long long {
            if (m_free == 0) {
                errno = ENOSPC;
                return -1;
            }
            const long long written = ::write(fd, data, std::min(size, m_free));
            if (written > 0)
                m_free -= static_cast<std::size_t>(written);
            return written;
        };
        m_free = bytesFree;
        setFileCallsForTesting(std::move(calls));
    }
    ~FullDisk() { useSystemFileCalls(); }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

private:
    std::size_t m_free = 0;
};

} // namespace velkor::testing
