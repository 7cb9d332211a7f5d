// The handle file functions of DOS over host files: one working folder stands for drive C:'s
// root, DOS names map onto the files in it, and a handle table of DOS's size (handles 0..4 are
// the standard devices, files get 5..19). Results carry DOS's error codes so that the INT 21h
// dispatcher only moves registers.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velkor::machine {

// DOS's error codes, as INT 21h returns them in AX with CF set.
enum class DosError : uint16_t {
    None = 0,
    InvalidFunction = 1,
    FileNotFound = 2,
    PathNotFound = 3,
    TooManyOpenFiles = 4,
    AccessDenied = 5,
    InvalidHandle = 6,
    InsufficientMemory = 8,
    InvalidBlock = 9,
    InvalidAccessCode = 12,
    InvalidDrive = 15,
    CurrentFolder = 16,
    NoMoreFiles = 18,
};

// A value or the error that stopped it.
template <typename T> struct DosResult {
    DosError error = DosError::None;
    T value{};
    bool ok() const { return error == DosError::None; }
};

// One entry find-first/next reports: the 8.3 name in upper case, DOS attributes and size.
struct FoundEntry {
    std::string name;
    uint8_t attributes = 0;
    uint32_t size = 0;
    uint16_t dos_time = 0; // hours << 11 | minutes << 5 | seconds / 2
    uint16_t dos_date = 0; // (year - 1980) << 9 | month << 5 | day
    bool operator==(const FoundEntry&) const = default;
};

// What a handle stands for besides a file: DOS opens its device names (CON, NUL, with any
// extension, in any folder) as the devices, never as files.
enum class Device : uint8_t { None, Console, Null };

class DosFiles {
public:
    static constexpr uint16_t kFirstFileHandle = 5;
    static constexpr uint16_t kHandleCount = 20;

    explicit DosFiles(std::filesystem::path folder);
    ~DosFiles();
    DosFiles(const DosFiles&) = delete;
    DosFiles& operator=(const DosFiles&) = delete;

    // Also goes back to its root as the current folder.
    void set_folder(std::filesystem::path folder);
    const std::filesystem::path& folder() const { return folder_; }

    // The host file a DOS name stands for: an existing one matched case-insensitively, else the
    // name in upper case (as DOS stores it) in the matched folder. Refuses names that would
    // leave the working folder, also through a link, and device names.
    DosResult<std::filesystem::path> resolve(std::string_view dos_name) const;

    DosResult<uint16_t> create(std::string_view dos_name, uint16_t attributes);
    // mode: 0 read, 1 write, 2 read and write (the low three bits of AL).
    DosResult<uint16_t> open(std::string_view dos_name, uint8_t mode);
    DosResult<uint16_t> close(uint16_t handle);
    // Reading and writing a file handle (handles 0..4 are the caller's, as devices).
    DosResult<uint16_t> read(uint16_t handle, uint8_t* buffer, uint16_t count);
    // count 0 cuts the file at the current position.
    DosResult<uint16_t> write(uint16_t handle, const uint8_t* buffer, uint16_t count);
    // origin 0 start, 1 current, 2 end; the new position.
    DosResult<uint32_t> seek(uint16_t handle, uint8_t origin, int32_t offset);
    DosResult<uint16_t> remove(std::string_view dos_name);
    DosResult<uint16_t> rename(std::string_view from, std::string_view to);
    DosResult<uint16_t> attributes(std::string_view dos_name);
    DosResult<uint16_t> set_attributes(std::string_view dos_name, uint16_t attributes);

    // The folder functions: names resolve like file names, from the current folder. The
    // current folder is the empty name at the working folder's root.
    DosResult<uint16_t> make_folder(std::string_view dos_name);
    DosResult<uint16_t> remove_folder(std::string_view dos_name);
    DosResult<uint16_t> change_folder(std::string_view dos_name);
    std::string current_folder() const;
    // The entries of a folder matching a DOS wildcard name ("SUB\\*.TXT"), in name order;
    // folders only when attributes asks for them (10h). NoMoreFiles when none matches.
    DosResult<std::vector<FoundEntry>> find(std::string_view dos_pattern,
                                            uint16_t attributes) const;

    static bool is_device(uint16_t handle) { return handle < kFirstFileHandle; }
    // The device an open handle stands for: the console for 0..2 and for an opened CON, the null
    // device for an opened NUL; None for a file or a handle that is not open.
    Device device(uint16_t handle) const;
    // Closes every file: the program ended or is loaded again.
    void close_all();

    // The handle table and the current folder as a snapshot of the machine keeps them: each open
    // file by its host name, mode and position. What the files hold is not part of it.
    struct OpenState {
        uint16_t handle = 0;
        std::filesystem::path path;
        uint8_t mode = 0;
        Device device = Device::None;
        int64_t position = 0;
        bool operator==(const OpenState&) const = default;
    };
    struct State {
        std::filesystem::path current;
        std::vector<OpenState> open;
        bool operator==(const State&) const = default;
    };
    State save_state() const;
    // Back to a saved table: files opened since are closed, files closed since are opened again
    // by name at their position (one that no longer exists stays closed), the others are moved
    // back to their position.
    void restore_state(const State& state);

private:
    struct OpenFile {
        int descriptor = -1; // -1 for a device
        uint8_t mode = 0;
        Device device = Device::None;
        std::filesystem::path path; // the host file, for a snapshot to open again
    };
    using Slots = std::array<std::optional<OpenFile>, kHandleCount>;
    // A free file handle's slot, or files_.end().
    Slots::iterator free_slot();
    DosResult<uint16_t> open_device(Device device, uint8_t mode);
    // The open file behind a file handle; nullptr when it is not one.
    OpenFile* file(uint16_t handle);

    // resolve(), and for a folder the working folder's root too ("SUB\\..").
    DosResult<std::filesystem::path> resolve_path(std::string_view dos_name, bool folder) const;
    // A folder name that must be an existing folder; the empty name is the current folder.
    DosResult<std::filesystem::path> resolve_folder(std::string_view dos_name) const;

    std::filesystem::path folder_;
    std::filesystem::path current_; // relative to folder_, host spelling
    Slots files_;
};

} // namespace velkor::machine
