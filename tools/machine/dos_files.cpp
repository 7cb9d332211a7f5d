// DOS names onto host files, and the handle table over POSIX descriptors (the debugger runs on
// a POSIX host; descriptors give DOS's truncate-at-position write without stream buffering).
#include "machine/dos_files.h"

#include "machine/host_time.h"
#include "text/text.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace velkor::machine {

namespace fs = std::filesystem;

namespace {

constexpr uint16_t kReadOnlyAttribute = 0x01;
constexpr uint16_t kVolumeAttribute = 0x08;
constexpr uint16_t kDirectoryAttribute = 0x10;
constexpr uint16_t kArchiveAttribute = 0x20;
constexpr uint8_t kReadOnlyMode = 0;
constexpr uint8_t kWriteOnlyMode = 1;
constexpr uint8_t kReadWriteMode = 2;

std::string lower(std::string_view s) {
    std::string out(s);
    std::ranges::transform(out, out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// Opens a host file as a descriptor; on Windows by its wide name and without
// the C runtime's text translation.
int open_descriptor(const fs::path& path, int flags, int permissions = 0) {
#ifdef _WIN32
    return ::_wopen(path.c_str(), flags | O_BINARY, permissions);
#else
    return ::open(path.c_str(), flags, permissions);
#endif
}

// Characters DOS does not allow in a name (the separators are split off before).
bool allowed_in_name(unsigned char c) {
    return c > 0x20 &&
           std::string_view("\"*+,:;<=>?[]|").find(static_cast<char>(c)) == std::string_view::npos;
}

// One path component cut to 8.3 the way DOS cuts it; nullopt when it is no DOS name.
std::optional<std::string> eight_dot_three(std::string_view component) {
    if (!std::ranges::all_of(component, [](char c) { return allowed_in_name(c) || c == '.'; }))
        return std::nullopt;
    const size_t dot = component.find('.');
    std::string_view base = component.substr(0, dot);
    std::string_view extension =
        dot == std::string_view::npos ? std::string_view() : component.substr(dot + 1);
    if (base.empty() || extension.find('.') != std::string_view::npos)
        return std::nullopt;
    std::string name(base.substr(0, 8));
    if (!extension.empty())
        name += "." + std::string(extension.substr(0, 3));
    return name;
}

// The entry of dir whose name equals name but for case: the exact one if there, else the first
// in name order so that the choice does not depend on the directory's order.
std::optional<fs::path> find_entry(const fs::path& dir, const std::string& name) {
    const std::string wanted = lower(name);
    std::vector<std::string> matches;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        if (lower(entry) == wanted)
            matches.push_back(entry);
    }
    if (matches.empty())
        return std::nullopt;
    if (std::ranges::find(matches, name) != matches.end())
        return dir / name;
    return dir / *std::ranges::min_element(matches);
}

DosError error_from_errno(int error) {
    switch (error) {
    case ENOENT:
        return DosError::FileNotFound;
    case ENOTDIR:
        return DosError::PathNotFound;
    case EMFILE:
    case ENFILE:
        return DosError::TooManyOpenFiles;
    default:
        return DosError::AccessDenied;
    }
}

// Read-only in DOS's sense: nobody may write it. Checked by hand because a debugger run as the
// superuser would be let through by the host.
bool read_only(const fs::path& p) {
    std::error_code ec;
    const fs::perms perms = fs::status(p, ec).permissions();
    return !ec && (perms & fs::perms::owner_write) == fs::perms::none;
}

template <typename T> DosResult<T> failure(DosError error) {
    return DosResult<T>{error, T{}};
}

// A resolved name that must name an existing file (not a folder).
DosResult<fs::path> existing_file(DosResult<fs::path> resolved) {
    if (!resolved.ok())
        return resolved;
    std::error_code ec;
    if (!fs::exists(resolved.value, ec))
        return failure<fs::path>(DosError::FileNotFound);
    if (fs::is_directory(resolved.value, ec))
        return failure<fs::path>(DosError::AccessDenied);
    return resolved;
}

// Where a path really leads: links followed one at a time, the last one too when its target
// does not exist (weakly_canonical stops at such a link and gives the link itself). nullopt for
// a loop of links or a link that cannot be read.
std::optional<fs::path> real_location(fs::path p) {
    constexpr int kMaxLinks = 40; // as many as the host follows before it gives up (ELOOP)
    std::error_code ec;
    for (int links = 0; links <= kMaxLinks; ++links) {
        p = fs::weakly_canonical(p.parent_path(), ec) / p.filename();
        if (ec)
            return std::nullopt;
        if (!fs::is_symlink(fs::symlink_status(p, ec))) {
            p = fs::weakly_canonical(p, ec);
            return ec ? std::nullopt : std::optional<fs::path>(p);
        }
        const fs::path target = fs::read_symlink(p, ec);
        if (ec)
            return std::nullopt;
        p = target.is_absolute() ? target : p.parent_path() / target;
    }
    return std::nullopt;
}

// The device a DOS name stands for: its last component's name before any extension.
Device device_named(std::string_view dos_name) {
    const size_t cut = dos_name.find_last_of("\\/:");
    std::string_view last = cut == std::string_view::npos ? dos_name : dos_name.substr(cut + 1);
    last = last.substr(0, last.find('.'));
    const std::string base = text::to_upper(last);
    if (base == "CON")
        return Device::Console;
    if (base == "NUL")
        return Device::Null;
    return Device::None;
}

} // namespace

DosFiles::DosFiles(fs::path folder) : folder_(std::move(folder)) {}

DosFiles::~DosFiles() {
    close_all();
}

void DosFiles::set_folder(fs::path folder) {
    folder_ = std::move(folder);
    current_.clear();
}

DosResult<fs::path> DosFiles::resolve(std::string_view dos_name) const {
    return resolve_path(dos_name, false);
}

DosResult<fs::path> DosFiles::resolve_path(std::string_view dos_name, bool folder) const {
    if (device_named(dos_name) != Device::None)
        return failure<fs::path>(DosError::AccessDenied); // a device is no file of the folder
    if (dos_name.size() >= 2 && dos_name[1] == ':') {
        if (std::toupper(static_cast<unsigned char>(dos_name[0])) != 'C')
            return failure<fs::path>(DosError::PathNotFound);
        dos_name.remove_prefix(2);
    }
    // A name from the root of C: starts at the working folder, any other at the current folder.
    const bool from_root = !dos_name.empty() && (dos_name[0] == '\\' || dos_name[0] == '/');
    std::vector<std::string> components;
    if (!from_root)
        for (const fs::path& part : current_)
            components.push_back(part.string());
    size_t start = 0;
    for (;;) {
        const size_t end = dos_name.find_first_of("\\/", start);
        const std::string_view part = dos_name.substr(start, end - start);
        if (part == "..") {
            if (components.empty())
                return failure<fs::path>(DosError::PathNotFound); // never above the working folder
            components.pop_back();
        } else if (!part.empty() && part != ".") {
            auto name = eight_dot_three(part);
            if (!name)
                return failure<fs::path>(DosError::PathNotFound);
            components.push_back(std::move(*name));
        } else if (end == std::string_view::npos) {
            return failure<fs::path>(DosError::PathNotFound); // no file name at the end
        }
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    if (components.empty()) // the root: a folder, never a file
        return folder && dos_name.find("..") != std::string_view::npos
                   ? DosResult<fs::path>{DosError::None, folder_}
                   : failure<fs::path>(DosError::PathNotFound);
    fs::path at = folder_;
    std::error_code ec;
    for (size_t i = 0; i + 1 < components.size(); ++i) {
        const auto dir = find_entry(at, components[i]);
        if (!dir || !fs::is_directory(*dir, ec))
            return failure<fs::path>(DosError::PathNotFound);
        at = *dir;
    }
    at = find_entry(at, components.back()).value_or(at / text::to_upper(components.back()));
    // A symbolic link inside the folder must not lead out of it either, whether its target
    // exists or not (a create would follow it).
    const auto real = real_location(at);
    const fs::path real_folder = fs::weakly_canonical(folder_, ec);
    if (!real || ec)
        return failure<fs::path>(DosError::AccessDenied);
    const fs::path inside = real->lexically_relative(real_folder);
    if (inside.empty() || *inside.begin() == "..")
        return failure<fs::path>(DosError::AccessDenied);
    return {DosError::None, at};
}

DosFiles::OpenFile* DosFiles::file(uint16_t handle) {
    if (handle >= kHandleCount || !files_[handle])
        return nullptr;
    return &*files_[handle];
}

Device DosFiles::device(uint16_t handle) const {
    if (handle <= 2)
        return Device::Console;
    if (handle >= kHandleCount || !files_[handle])
        return Device::None;
    return files_[handle]->device;
}

DosFiles::Slots::iterator DosFiles::free_slot() {
    return std::find(files_.begin() + kFirstFileHandle, files_.end(), std::nullopt);
}

DosResult<uint16_t> DosFiles::open_device(Device device, uint8_t mode) {
    const auto slot = free_slot();
    if (slot == files_.end())
        return failure<uint16_t>(DosError::TooManyOpenFiles);
    *slot = OpenFile{-1, mode, device, {}};
    return {DosError::None, static_cast<uint16_t>(slot - files_.begin())};
}

DosResult<uint16_t> DosFiles::create(std::string_view dos_name, uint16_t attributes) {
    if (attributes & (kVolumeAttribute | kDirectoryAttribute))
        return failure<uint16_t>(DosError::AccessDenied);
    if (const Device d = device_named(dos_name); d != Device::None)
        return open_device(d, kReadWriteMode);
    const auto slot = free_slot();
    if (slot == files_.end())
        return failure<uint16_t>(DosError::TooManyOpenFiles);
    const auto path = resolve(dos_name);
    if (!path.ok())
        return failure<uint16_t>(path.error);
    std::error_code ec;
    if (fs::is_directory(path.value, ec) || read_only(path.value))
        return failure<uint16_t>(DosError::AccessDenied);
    const mode_t permissions = (attributes & kReadOnlyAttribute) ? 0444 : 0666;
    const int fd = open_descriptor(path.value, O_RDWR | O_CREAT | O_TRUNC, permissions);
    if (fd < 0)
        return failure<uint16_t>(error_from_errno(errno));
    *slot = OpenFile{fd, kReadWriteMode, Device::None, path.value};
    return {DosError::None, static_cast<uint16_t>(slot - files_.begin())};
}

DosResult<uint16_t> DosFiles::open(std::string_view dos_name, uint8_t mode) {
    if (mode > kReadWriteMode)
        return failure<uint16_t>(DosError::InvalidAccessCode);
    if (const Device d = device_named(dos_name); d != Device::None)
        return open_device(d, mode);
    const auto slot = free_slot();
    if (slot == files_.end())
        return failure<uint16_t>(DosError::TooManyOpenFiles);
    const auto path = existing_file(resolve(dos_name));
    if (!path.ok())
        return failure<uint16_t>(path.error);
    if (mode != kReadOnlyMode && read_only(path.value))
        return failure<uint16_t>(DosError::AccessDenied);
    const int flags = mode == kReadOnlyMode ? O_RDONLY : mode == kWriteOnlyMode ? O_WRONLY : O_RDWR;
    const int fd = open_descriptor(path.value, flags);
    if (fd < 0)
        return failure<uint16_t>(error_from_errno(errno));
    *slot = OpenFile{fd, mode, Device::None, path.value};
    return {DosError::None, static_cast<uint16_t>(slot - files_.begin())};
}

DosResult<uint16_t> DosFiles::close(uint16_t handle) {
    OpenFile* f = file(handle);
    if (f == nullptr)
        return failure<uint16_t>(DosError::InvalidHandle);
    if (f->descriptor >= 0)
        ::close(f->descriptor);
    files_[handle].reset();
    return {};
}

void DosFiles::close_all() {
    for (uint16_t h = 0; h < kHandleCount; ++h)
        if (files_[h])
            close(h);
}

DosFiles::State DosFiles::save_state() const {
    State state{current_, {}};
    for (uint16_t h = 0; h < kHandleCount; ++h) {
        const std::optional<OpenFile>& f = files_[h];
        if (!f)
            continue;
        const off_t at = f->descriptor >= 0 ? ::lseek(f->descriptor, 0, SEEK_CUR) : 0;
        state.open.push_back({h, f->path, f->mode, f->device, at < 0 ? 0 : int64_t{at}});
    }
    return state;
}

void DosFiles::restore_state(const State& state) {
    current_ = state.current;
    Slots wanted;
    std::array<int64_t, kHandleCount> positions{};
    for (const OpenState& open : state.open) {
        if (open.handle >= kHandleCount)
            continue;
        wanted[open.handle] = OpenFile{-1, open.mode, open.device, open.path};
        positions[open.handle] = open.position;
    }
    for (uint16_t h = 0; h < kHandleCount; ++h) {
        std::optional<OpenFile>& slot = files_[h];
        const std::optional<OpenFile>& want = wanted[h];
        // The same file still open under the handle: only its position goes back.
        if (slot && want && slot->path == want->path && slot->mode == want->mode &&
            slot->device == want->device) {
            if (slot->descriptor >= 0)
                ::lseek(slot->descriptor, static_cast<off_t>(positions[h]), SEEK_SET);
            continue;
        }
        if (slot)
            close(h);
        if (!want)
            continue;
        if (want->device != Device::None || want->path.empty()) {
            slot = want;
            continue;
        }
        const int flags = want->mode == kReadOnlyMode    ? O_RDONLY
                          : want->mode == kWriteOnlyMode ? O_WRONLY
                                                         : O_RDWR;
        const int fd = open_descriptor(want->path, flags);
        if (fd < 0)
            continue;
        ::lseek(fd, static_cast<off_t>(positions[h]), SEEK_SET);
        slot = OpenFile{fd, want->mode, Device::None, want->path};
    }
}

DosResult<uint16_t> DosFiles::read(uint16_t handle, uint8_t* buffer, uint16_t count) {
    OpenFile* f = file(handle);
    if (f == nullptr)
        return failure<uint16_t>(DosError::InvalidHandle);
    if (f->mode == kWriteOnlyMode)
        return failure<uint16_t>(DosError::AccessDenied);
    if (f->device != Device::None)
        return {}; // the null device is always at its end (the console is read by the caller)
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::read(f->descriptor, buffer + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return failure<uint16_t>(DosError::AccessDenied);
        if (n == 0)
            break; // the end of the file: a short count, not an error
        done += static_cast<size_t>(n);
    }
    return {DosError::None, static_cast<uint16_t>(done)};
}

DosResult<uint16_t> DosFiles::write(uint16_t handle, const uint8_t* buffer, uint16_t count) {
    OpenFile* f = file(handle);
    if (f == nullptr)
        return failure<uint16_t>(DosError::InvalidHandle);
    if (f->mode == kReadOnlyMode)
        return failure<uint16_t>(DosError::AccessDenied);
    if (f->device != Device::None)
        return {DosError::None, count}; // the null device takes everything
    if (count == 0) {
        const off_t at = ::lseek(f->descriptor, 0, SEEK_CUR);
        if (at < 0 || ::ftruncate(f->descriptor, at) != 0)
            return failure<uint16_t>(DosError::AccessDenied);
        return {};
    }
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(f->descriptor, buffer + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // a full disk: DOS reports the short count
        done += static_cast<size_t>(n);
    }
    return {DosError::None, static_cast<uint16_t>(done)};
}

DosResult<uint32_t> DosFiles::seek(uint16_t handle, uint8_t origin, int32_t offset) {
    OpenFile* f = file(handle);
    if (f == nullptr)
        return failure<uint32_t>(DosError::InvalidHandle);
    if (origin > 2)
        return failure<uint32_t>(DosError::InvalidFunction);
    if (f->device != Device::None)
        return {}; // a device has no position
    static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    // From the start the offset is unsigned; from the current position or the end it may go back.
    const off_t by = origin == 0 ? static_cast<off_t>(static_cast<uint32_t>(offset)) : offset;
    const off_t at = ::lseek(f->descriptor, by, kWhence[origin]);
    if (at < 0)
        return failure<uint32_t>(DosError::InvalidFunction); // before the start of the file
    return {DosError::None, static_cast<uint32_t>(at)};
}

DosResult<uint16_t> DosFiles::remove(std::string_view dos_name) {
    const auto path = existing_file(resolve(dos_name));
    if (!path.ok())
        return failure<uint16_t>(path.error);
    if (read_only(path.value))
        return failure<uint16_t>(DosError::AccessDenied);
    std::error_code ec;
    fs::remove(path.value, ec);
    return ec ? failure<uint16_t>(error_from_errno(ec.value())) : DosResult<uint16_t>{};
}

DosResult<uint16_t> DosFiles::rename(std::string_view from, std::string_view to) {
    const auto source = existing_file(resolve(from));
    if (!source.ok())
        return failure<uint16_t>(source.error);
    const auto target = resolve(to);
    if (!target.ok())
        return failure<uint16_t>(target.error);
    std::error_code ec;
    if (fs::exists(target.value, ec)) {
        // Another spelling of the same name leaves the file as it is; any other file stays.
        return fs::equivalent(source.value, target.value, ec)
                   ? DosResult<uint16_t>{}
                   : failure<uint16_t>(DosError::AccessDenied);
    }
    fs::rename(source.value, target.value, ec);
    return ec ? failure<uint16_t>(error_from_errno(ec.value())) : DosResult<uint16_t>{};
}

DosResult<uint16_t> DosFiles::attributes(std::string_view dos_name) {
    const auto path = resolve(dos_name);
    if (!path.ok())
        return failure<uint16_t>(path.error);
    std::error_code ec;
    if (!fs::exists(path.value, ec))
        return failure<uint16_t>(DosError::FileNotFound);
    if (fs::is_directory(path.value, ec))
        return {DosError::None, kDirectoryAttribute};
    return {DosError::None,
            static_cast<uint16_t>(kArchiveAttribute |
                                  (read_only(path.value) ? kReadOnlyAttribute : 0))};
}

DosResult<uint16_t> DosFiles::set_attributes(std::string_view dos_name, uint16_t attributes) {
    if (attributes & (kVolumeAttribute | kDirectoryAttribute))
        return failure<uint16_t>(DosError::AccessDenied);
    const auto path = existing_file(resolve(dos_name));
    if (!path.ok())
        return failure<uint16_t>(path.error);
    // Only read-only has a host counterpart; hidden, system and archive are accepted and dropped.
    constexpr fs::perms kWrite =
        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    std::error_code ec;
    if (attributes & kReadOnlyAttribute)
        fs::permissions(path.value, kWrite, fs::perm_options::remove, ec);
    else
        fs::permissions(path.value, fs::perms::owner_write, fs::perm_options::add, ec);
    return ec ? failure<uint16_t>(DosError::AccessDenied) : DosResult<uint16_t>{};
}

namespace {

// A DOS name as the 11 characters of a directory entry: base and extension padded with blanks,
// '*' filled out with '?'.
std::string entry_template(std::string_view name) {
    std::string out(11, ' ');
    const size_t dot = name.find('.');
    auto fill = [&](std::string_view part, size_t at, size_t width) {
        for (size_t i = 0; i < width && i < part.size(); ++i) {
            if (part[i] == '*') {
                std::fill(out.begin() + static_cast<long>(at + i),
                          out.begin() + static_cast<long>(at + width), '?');
                return;
            }
            out[at + i] = static_cast<char>(std::toupper(static_cast<unsigned char>(part[i])));
        }
    };
    fill(name.substr(0, dot), 0, 8);
    if (dot != std::string_view::npos)
        fill(name.substr(dot + 1), 8, 3);
    return out;
}

bool matches(const std::string& pattern, const std::string& entry) {
    for (size_t i = 0; i < 11; ++i)
        if (pattern[i] != '?' && pattern[i] != entry[i])
            return false;
    return true;
}

} // namespace

DosResult<fs::path> DosFiles::resolve_folder(std::string_view dos_name) const {
    std::string_view name = dos_name;
    if (name.size() >= 2 && name[1] == ':')
        name.remove_prefix(2);
    if (name.empty() || name == "\\" || name == "/")
        return {DosError::None, folder_ / (name.empty() ? current_ : fs::path())};
    auto resolved = resolve_path(dos_name, true);
    std::error_code ec;
    if (resolved.ok() && !fs::is_directory(resolved.value, ec))
        return failure<fs::path>(DosError::PathNotFound);
    return resolved;
}

DosResult<uint16_t> DosFiles::make_folder(std::string_view dos_name) {
    const auto path = resolve(dos_name);
    if (!path.ok())
        return failure<uint16_t>(path.error);
    std::error_code ec;
    if (fs::exists(fs::symlink_status(path.value, ec)) || !fs::create_directory(path.value, ec))
        return failure<uint16_t>(DosError::AccessDenied);
    return {};
}

DosResult<uint16_t> DosFiles::remove_folder(std::string_view dos_name) {
    const auto path = resolve_folder(dos_name);
    if (!path.ok())
        return failure<uint16_t>(path.error);
    std::error_code ec;
    const fs::path inside = fs::weakly_canonical(path.value, ec)
                                .lexically_relative(fs::weakly_canonical(folder_ / current_, ec));
    // The root and the current folder cannot go, nor a folder that is not empty.
    if (path.value.lexically_relative(folder_) == "." || inside == "." ||
        !fs::is_empty(path.value, ec) || ec || !fs::remove(path.value, ec))
        return failure<uint16_t>(DosError::AccessDenied);
    return {};
}

DosResult<uint16_t> DosFiles::change_folder(std::string_view dos_name) {
    const auto path = resolve_folder(dos_name);
    if (!path.ok())
        return failure<uint16_t>(path.error);
    const fs::path inside = path.value.lexically_normal().lexically_relative(folder_);
    current_ = inside == "." ? fs::path() : inside;
    return {};
}

std::string DosFiles::current_folder() const {
    std::string name;
    for (const fs::path& part : current_)
        name += (name.empty() ? "" : "\\") + text::to_upper(part.string());
    return name;
}

DosResult<std::vector<FoundEntry>> DosFiles::find(std::string_view dos_pattern,
                                                  uint16_t attributes) const {
    const size_t cut = dos_pattern.find_last_of("\\/:");
    // The folder without the separator after it, but for the root itself.
    const std::string_view folder_part =
        cut == std::string_view::npos
            ? std::string_view()
            : dos_pattern.substr(0, cut == 0 || dos_pattern[cut] == ':' ? cut + 1 : cut);
    const std::string_view pattern =
        cut == std::string_view::npos ? dos_pattern : dos_pattern.substr(cut + 1);
    const auto folder = resolve_folder(folder_part);
    if (!folder.ok())
        return failure<std::vector<FoundEntry>>(folder.error);
    const std::string wanted = entry_template(pattern.empty() ? "*.*" : pattern);
    std::vector<FoundEntry> found;
    std::error_code ec;
    const fs::path real_folder = fs::weakly_canonical(folder_, ec);
    for (fs::directory_iterator it(folder.value, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string host_name = it->path().filename().string();
        // Only names DOS could hold; a link leading out of the working folder is not shown.
        const auto dos_name = eight_dot_three(host_name);
        if (!dos_name || lower(*dos_name) != lower(host_name))
            continue;
        const auto real = real_location(it->path());
        if (!real || real->lexically_relative(real_folder).empty() ||
            *real->lexically_relative(real_folder).begin() == "..")
            continue;
        std::error_code entry_ec;
        const bool directory = fs::is_directory(*real, entry_ec);
        if (directory && (attributes & kDirectoryAttribute) == 0)
            continue;
        if (!matches(wanted, entry_template(*dos_name)))
            continue;
        FoundEntry entry;
        entry.name = text::to_upper(*dos_name);
        entry.attributes = directory ? kDirectoryAttribute : kArchiveAttribute;
        if (!directory && read_only(*real))
            entry.attributes |= kReadOnlyAttribute;
        entry.size = directory ? 0 : static_cast<uint32_t>(fs::file_size(*real, entry_ec));
        if (const auto written = fs::last_write_time(*real, entry_ec); !entry_ec) {
            // The file clock's epoch differs from the system clock's: carry the distance from
            // now over, which needs no conversion the standard library may lack.
            const auto age = fs::file_time_type::clock::now() - written;
            const std::time_t t = std::chrono::system_clock::to_time_t(
                std::chrono::system_clock::now() -
                std::chrono::duration_cast<std::chrono::system_clock::duration>(age));
            const std::tm tm = local_time(t);
            entry.dos_time =
                static_cast<uint16_t>(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2);
            entry.dos_date = static_cast<uint16_t>(std::max(tm.tm_year - 80, 0) << 9 |
                                                   (tm.tm_mon + 1) << 5 | tm.tm_mday);
        }
        found.push_back(std::move(entry));
    }
    std::ranges::sort(found, {}, &FoundEntry::name);
    if (found.empty())
        return failure<std::vector<FoundEntry>>(DosError::NoMoreFiles);
    return {DosError::None, std::move(found)};
}

} // namespace velkor::machine
