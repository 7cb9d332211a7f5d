// libFuzzer target for the debugger's DOS file functions: the input is a script of calls
// (create, open, read, write, seek, close, delete, rename, attributes) with DOS names built from
// the input, run on a scratch working folder that holds links leading out of it, one to an
// existing file and one dangling. Whatever the names, nothing outside the folder may change.
#include "machine/dos_files.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;
using velkor::machine::DosFiles;

namespace {

struct Scratch {
    fs::path root = fs::temp_directory_path() / ("fuzz-dos-files-" + std::to_string(::getpid()));
    fs::path folder = root / "work";
    fs::path outside = root / "outside";
    fs::path secret = outside / "secret.txt";

    Scratch() {
        fs::remove_all(root);
        fs::create_directories(folder / "SUB");
        fs::create_directories(outside);
        std::ofstream(secret) << "secret";
    }
    // The folder as each input starts: two files, a sub-folder and the links leading out.
    void reset() const {
        for (const auto& entry : fs::directory_iterator(folder))
            fs::remove_all(entry.path());
        fs::create_directory(folder / "SUB");
        std::ofstream(folder / "A.TXT") << "abc";
        std::ofstream(folder / "SUB" / "B.DAT") << "0123456789";
        fs::create_symlink(secret, folder / "LINK.TXT");
        fs::create_symlink("../outside/new.txt", folder / "OUT.TXT");
        fs::create_symlink(outside, folder / "DIR");
    }
    // Only secret.txt, unchanged, may be outside.
    void check_outside() const {
        std::size_t entries = 0;
        for (const auto& entry : fs::directory_iterator(outside)) {
            (void)entry;
            ++entries;
        }
        std::ifstream in(secret);
        const std::string text((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        if (entries != 1 || text != "secret")
            std::abort();
    }
};

const char* const kNames[] = {"A.TXT",     "a.txt",          "SUB\\B.DAT", "sub/b.dat",
                              "NEW.TXT",   "LINK.TXT",       "OUT.TXT",    "DIR\\X.TXT",
                              "..\\X.TXT", "C:\\A.TXT",      "D:A.TXT",    "SUB\\..\\..",
                              "CON",       "NUL.TXT",        "SUB",        "/etc/hosts",
                              "",          "LONGNAMEX.TEXT", "A*.TXT",     "SUB\\NEW"};

class Input {
public:
    Input(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool more() const { return pos_ < size_; }
    uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    uint16_t word() { return static_cast<uint16_t>(byte() | byte() << 8); }
    // One of the fixed names, or a few raw bytes as a name of its own.
    std::string name() {
        const uint8_t pick = byte();
        if (pick < 0xE0)
            return kNames[pick % std::size(kNames)];
        std::string raw;
        for (int n = pick & 0x0F; n > 0; --n)
            raw += static_cast<char>(byte());
        return raw;
    }

private:
    const uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static const Scratch scratch;
    scratch.reset();
    {
        DosFiles files(scratch.folder);
        Input in(data, size);
        uint8_t buffer[512] = {};
        for (int calls = 0; in.more() && calls < 64; ++calls) {
            const uint16_t handle = in.byte() % DosFiles::kHandleCount;
            switch (in.byte() % 11) {
            case 0:
                (void)files.create(in.name(), in.byte());
                break;
            case 1:
                (void)files.open(in.name(), in.byte() & 0x07);
                break;
            case 2:
                (void)files.read(handle, buffer, in.word() % sizeof buffer);
                break;
            case 3:
                (void)files.write(handle, buffer, in.word() % sizeof buffer);
                break;
            case 4:
                (void)files.seek(handle, in.byte() % 4, static_cast<int16_t>(in.word()));
                break;
            case 5:
                (void)files.close(handle);
                break;
            case 6:
                (void)files.remove(in.name());
                break;
            case 7: {
                const std::string from = in.name();
                (void)files.rename(from, in.name());
                break;
            }
            case 8:
                (void)files.attributes(in.name());
                break;
            case 9:
                (void)files.set_attributes(in.name(), in.byte());
                break;
            default:
                (void)files.resolve(in.name());
                break;
            }
        }
    } // the destructor closes what is still open
    scratch.check_outside();
    return 0;
}
