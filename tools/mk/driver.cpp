// Command-line handling: file names, reading the source, writing object, log and listing.
#include "mk/driver.h"
#include "mk/dos_path.h"

#include "mk/assembler.h"
#include "mk/listing/listing.h"
#include "omf/file_output.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>

#if defined(_WIN32)
#include <windows.h>
#elif defined(__APPLE__)
#include <mach-o/dyld.h>
#endif
#include <fstream>
#include <sstream>

namespace velkor::mk {

const char* const kBanner = "Velkor mk 0.1  16-bit assembler for the MASM dialect";

namespace {

namespace fs = std::filesystem;

bool ends_with_separator(const std::string& s) {
    return !s.empty() && (s.back() == '/' || s.back() == '\\');
}

bool has_asm_extension(const std::string& s) {
    if (s.size() < 4)
        return false;
    std::string ext = s.substr(s.size() - 4);
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".asm";
}

std::string replace_extension(const std::string& file, const std::string& ext) {
    fs::path p(file);
    p.replace_extension(ext);
    return p.string();
}

void remove_quietly(const std::string& path) {
    std::error_code ec;
    fs::remove(path, ec);
}

// Every output goes whole or not at all, so that a reader polling for the file (the IDE waits
// for NAME.log) never sees half of it; the callers say which file failed.
bool write_file(const std::string& path, std::string_view bytes) {
    std::string why;
    return omf::write_file_whole(path, bytes, why);
}

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    return write_file(path,
                      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// The listing heading's date and time, as the course books show it: MM/DD/YY HH:MM:SS.
std::string now_text() {
    // std::localtime's shared buffer is fine here: mk is a single-threaded program.
    const std::time_t now = std::time(nullptr);
    const std::tm* local = std::localtime(&now);
    char text[32] = "";
    if (local)
        std::strftime(text, sizeof text, "%m/%d/%y %H:%M:%S", local);
    return text;
}

// The folder mk was started from, where its own include folder lives.
std::optional<fs::path> program_folder() {
#if defined(_WIN32)
    std::wstring buffer(32768, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0 || n >= buffer.size())
        return std::nullopt;
    buffer.resize(n);
    return fs::path(buffer).parent_path();
#elif defined(__APPLE__)
    uint32_t size = 0;
    _NSGetExecutablePath(nullptr, &size);
    std::string buffer(size, '\0');
    if (_NSGetExecutablePath(buffer.data(), &size) != 0)
        return std::nullopt;
    std::error_code ec;
    const fs::path program = fs::canonical(buffer.c_str(), ec);
    return ec ? std::nullopt : std::optional<fs::path>(program.parent_path());
#else
    std::error_code ec;
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::nullopt : std::optional<fs::path>(program.parent_path());
#endif
}

struct Job {
    std::string source;
    std::string object;
    std::string listing; // empty: none
    bool debug_info = false;
};

// Why a source file could not be read, as the message line says it.
std::string read_failure(SourceRead status, const std::string& file) {
    switch (status) {
    case SourceRead::Missing:
        return "mk: cannot open source file " + file;
    case SourceRead::NotAFile:
        return "mk: cannot read " + file + " (a folder, not a file)";
    case SourceRead::TooLarge:
        return "mk: cannot read " + file + " (larger than " +
               std::to_string(kMaxSourceBytes >> 20) + " MB, more than any source can hold)";
    default:
        return "mk: cannot read " + file;
    }
}

int assemble_source(const Job& job, std::ostream& messages);

// Assembles job, writing every message line to messages, the counts last. Returns the exit
// status; every failure, an unexpected one too, leaves a line saying why.
int assemble_job(const Job& job, std::ostream& messages) {
    try {
        return assemble_source(job, messages);
    } catch (const std::bad_alloc&) {
        messages << "mk: out of memory while assembling " << job.source << "\n";
    } catch (const std::exception& e) {
        messages << "mk: internal error: " << e.what() << "\n";
    }
    remove_quietly(job.object);
    messages << "\n  0 Warning Errors\n  1 Severe  Errors\n";
    return 3;
}

int assemble_source(const Job& job, std::ostream& messages) {
    const std::string display_name = fs::path(job.source).filename().string();
    std::string text;
    if (const SourceRead status = read_source_file(job.source, text); status != SourceRead::Ok) {
        messages << read_failure(status, job.source) << "\n";
        remove_quietly(job.object);
        messages << "\n  0 Warning Errors\n  1 Severe  Errors\n";
        return 1;
    }
    TextSource source(job.source, std::move(text));
    AssembleOptions options;
    options.module_name = display_name;
    options.want_listing = !job.listing.empty();
    options.debug_info = job.debug_info;
    if (auto folder = program_folder())
        options.include_dirs.push_back((*folder / "include").string());
    AssemblyResult result = assemble(source, options);
    for (const auto& note : result.notes)
        messages << note << "\n";
    for (const auto& d : result.diagnostics)
        messages << diagnostic_line(d, job.source) << "\n";
    int errors = result.errors;
    if (errors == 0) {
        if (!write_file(job.object, result.object)) {
            messages << "mk: cannot write object file " << job.object << "\n";
            remove_quietly(job.object);
            errors = 1;
        }
    } else {
        remove_quietly(job.object);
    }
    if (!job.listing.empty()) {
        // Written also after errors (when it helps most); a listing that cannot be written
        // fails the run but leaves the object in place.
        result.errors = errors;
        const ListingOptions listing{job.source, display_name, kBanner, now_text()};
        if (!write_file(job.listing, format_listing(result, listing))) {
            messages << "mk: cannot write listing file " << job.listing << "\n";
            errors = std::max(errors, 1);
        }
    }
    messages << "\n  " << result.warnings << " Warning Errors\n  " << errors << " Severe  Errors\n";
    return errors == 0 ? 0 : 1;
}

void usage(std::ostream& out) {
    out << "usage: mk INSTALLDIR/ NAME [-l] [-g]\n"
           "       mk [options] FILE.asm [-o FILE.obj] [-l FILE.lst] [-g]\n"
           "  -g  add line numbers and symbols for the debugger to the object\n";
}

} // namespace

int run_mk(const std::vector<std::string>& args, std::ostream& out) {
    // The build form's switches after NAME, each at most once: -l and -g in either order.
    auto build_switches = [&] {
        if (args.size() < 2 || args.size() > 4)
            return false;
        for (std::size_t i = 2; i < args.size(); ++i)
            if ((args[i] != "-l" && args[i] != "-g") ||
                std::find(args.begin() + 2, args.begin() + static_cast<std::ptrdiff_t>(i),
                          args[i]) != args.begin() + static_cast<std::ptrdiff_t>(i))
                return false;
        return true;
    };
    const bool build_form =
        build_switches() && ends_with_separator(args[0]) && args[1].rfind('-', 0) != 0;
    if (build_form) {
        const std::string name =
            has_asm_extension(args[1]) ? args[1].substr(0, args[1].size() - 4) : args[1];
        const bool listing = std::find(args.begin() + 2, args.end(), "-l") != args.end();
        Job job{dos_path(name + ".asm"), name + ".obj", listing ? name + ".lst" : std::string(),
                std::find(args.begin() + 2, args.end(), "-g") != args.end()};
        std::ostringstream log;
        log << kBanner << "\n\n";
        const int status = assemble_job(job, log);
        const std::string log_name = name + ".log";
        if (!write_file(log_name, log.str())) {
            out << "mk: cannot write " << log_name << "\n";
            return status == 0 ? 1 : status;
        }
        return status;
    }
    Job job;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-o" || a == "-l") {
            if (i + 1 >= args.size()) {
                usage(out);
                return 2;
            }
            (a == "-o" ? job.object : job.listing) = args[++i];
        } else if (a == "-g") {
            job.debug_info = true;
        } else if (a == "-h" || a == "--help") {
            out << kBanner << "\n";
            usage(out);
            return 0;
        } else if (!a.empty() && a[0] == '-') {
            out << "mk: unknown option " << a << "\n";
            usage(out);
            return 2;
        } else if (job.source.empty()) {
            job.source = dos_path(a);
        } else {
            usage(out);
            return 2;
        }
    }
    if (job.source.empty()) {
        out << kBanner << "\n";
        usage(out);
        return 2;
    }
    if (job.object.empty())
        job.object = replace_extension(job.source, ".obj");
    out << kBanner << "\n\n";
    return assemble_job(job, out);
}

} // namespace velkor::mk
