#include "omf/file_output.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace velkor::omf {

namespace {

std::string last_error(const char* fallback) {
    return errno != 0 ? std::strerror(errno) : fallback;
}

} // namespace

bool write_file_whole(const std::string& path, std::string_view bytes, std::string& why) {
    namespace fs = std::filesystem;
    const std::string temporary = path + ".tmp";
    std::error_code ec;
    errno = 0;
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) {
        why = last_error("cannot create the file");
        return false;
    }
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close(); // flushes: a full disk shows here at the latest
    if (!out) {
        why = last_error("write error");
        fs::remove(temporary, ec);
        return false;
    }
    fs::rename(temporary, path, ec);
    if (ec) {
        why = ec.message();
        fs::remove(temporary, ec);
        return false;
    }
    return true;
}

} // namespace velkor::omf
