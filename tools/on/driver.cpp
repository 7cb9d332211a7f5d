// Command-line parsing, file input and output, and where messages go for each form.
#include "on/driver.h"

#include "omf/dump.h"
#include "omf/file_output.h"
#include "on/debug_file.h"
#include "on/exe.h"
#include "on/linker.h"
#include "on/map.h"
#include "on/object.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

namespace velkor::on {

namespace {

constexpr const char* USAGE =
    "usage: on INSTALLDIR/ NAME\n"
    "       on [options] a.obj b.obj ... [-o prog.exe] [-map prog.map] [-com]\n"
    "options:\n"
    "  -o FILE     the executable to write (default: the first object's name, .exe or .com)\n"
    "  -map [FILE] also write a map of segments and publics (default: the output's name, .map)\n"
    "  -com        write a .COM image (origin 100h, no segment fixups)\n"
    "  -dump       print each object's records (or an .EXE's header) as text; link nothing\n";

bool ends_with_ci(const std::string& s, const std::string& suffix) {
    if (s.size() < suffix.size())
        return false;
    for (std::size_t i = 0; i < suffix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - suffix.size() + i])) !=
            std::tolower(static_cast<unsigned char>(suffix[i])))
            return false;
    return true;
}

std::string base_name(const std::string& file) {
    const std::size_t dot = file.find_last_of('.');
    const std::size_t slash = file.find_last_of("/\\");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return file;
    return file.substr(0, dot);
}

// No object or executable for a 1 MiB machine comes near this; it stops an endless device.
constexpr std::size_t kLargestInput = std::size_t{16} << 20;

// The whole file; false with the message line ("cannot open NAME: reason") when it cannot be
// had. A folder or a failed read ends in a message, never in an exception.
bool read_file(const std::string& path, std::vector<uint8_t>& out, std::string& message) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        message = "cannot read " + path + ": it is a folder";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        message = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    // istream::read reports a failed read as a state, where a stream iterator would throw.
    char chunk[65536];
    out.clear();
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        out.insert(out.end(), chunk, chunk + in.gcount());
        if (out.size() > kLargestInput) {
            message = "cannot read " + path + ": larger than any object of a DOS program";
            return false;
        }
    }
    if (in.bad()) {
        message = "cannot read " + path + ": read error";
        return false;
    }
    return true;
}

bool write_file(const std::string& path, const void* data, std::size_t size, std::string& why) {
    return omf::write_file_whole(path, std::string_view(static_cast<const char*>(data), size), why);
}

struct Job {
    std::vector<std::string> objects;
    std::string output;
    std::string map;
    bool want_map = false;
    bool com = false;
    bool dump = false;
};

// NAME.dbg beside the program when its objects carry debug information; otherwise an old one
// is removed, so that a debugger never reads the lines of an earlier build. A debug file that
// cannot be written is a warning: the program itself is fine.
void write_debug_file(const Job& job, const Program& program, Diagnostics& diag) {
    const std::string file = debuginfo::debug_file_for(job.output).string();
    if (!program.has_debug_info) {
        std::remove(file.c_str());
        return;
    }
    std::ostringstream text;
    debuginfo::write_debug_info(text, debug_info_of(program));
    const std::string bytes = text.str();
    std::string why;
    if (!write_file(file, bytes.data(), bytes.size(), why))
        diag.warning("cannot write " + file + ": " + why);
}

// Links the job; messages go to diag. Returns true when the output was written.
bool link_job(const Job& job, Diagnostics& diag) {
    for (const std::string& obj : job.objects) {
        std::error_code ec;
        if (obj == job.output || obj == job.map ||
            std::filesystem::equivalent(obj, job.output, ec) ||
            (job.want_map && std::filesystem::equivalent(obj, job.map, ec))) {
            diag.error("the output file would overwrite the object " + obj);
            return false;
        }
    }
    std::vector<std::vector<uint8_t>> files(job.objects.size());
    std::vector<Module> modules;
    modules.reserve(job.objects.size());
    for (std::size_t i = 0; i < job.objects.size(); ++i) {
        std::string message;
        if (!read_file(job.objects[i], files[i], message)) {
            diag.error(message);
            continue;
        }
        try {
            modules.push_back(parse_object(files[i], job.objects[i]));
        } catch (const omf::Error& e) {
            diag.error(job.objects[i] + ": invalid object: " + e.what());
        }
    }
    if (diag.errors() == 0) {
        std::optional<Program> program = link(modules, LinkOptions{job.com}, diag);
        if (program) {
            std::optional<std::vector<uint8_t>> bytes;
            if (job.com)
                bytes = write_com(*program, diag);
            else
                bytes = write_mz(*program);
            if (job.want_map) {
                const std::string text = write_map(*program);
                std::string why;
                if (!write_file(job.map, text.data(), text.size(), why))
                    diag.error("cannot write " + job.map + ": " + why);
            }
            if (bytes && diag.errors() == 0) {
                std::string why;
                if (write_file(job.output, bytes->data(), bytes->size(), why)) {
                    write_debug_file(job, *program, diag);
                    return true;
                }
                diag.error("cannot write " + job.output + ": " + why);
                std::remove(job.output.c_str());
                return false;
            }
        }
    }
    // A failed link leaves no executable behind that could be mistaken for this one.
    std::remove(job.output.c_str());
    std::remove(debuginfo::debug_file_for(job.output).string().c_str());
    return false;
}

int build_form(const std::string& name) {
    Job job;
    std::string obj = name + ".obj";
    if (std::FILE* f = std::fopen(obj.c_str(), "rb"))
        std::fclose(f);
    else if (std::FILE* g = std::fopen((name + ".OBJ").c_str(), "rb")) {
        std::fclose(g);
        obj = name + ".OBJ";
    }
    job.objects = {obj};
    job.output = name + ".exe";
    Diagnostics diag;
    const bool ok = link_job(job, diag);
    std::string text;
    for (const std::string& line : diag.lines())
        text += line + "\r\n";
    if (ok)
        text += job.objects[0] + " linked into " + job.output + "\r\n";
    std::string why;
    if (!write_file(name + ".lng", text.data(), text.size(), why)) {
        // The message file is the only channel of this form; without it, say so somewhere.
        std::fprintf(stderr, "on: cannot write %s.lng: %s\n%s", name.c_str(), why.c_str(),
                     text.c_str());
        return 1;
    }
    return ok ? 0 : 1;
}

} // namespace

int run(const std::vector<std::string>& args) {
    if (args.size() == 2 && !args[0].empty() && (args[0].back() == '/' || args[0].back() == '\\') &&
        !args[1].empty() && args[1][0] != '-')
        return build_form(args[1]);

    Job job;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-h" || a == "--help") {
            std::fputs(USAGE, stdout);
            return 0;
        } else if (a == "-o") {
            if (i + 1 >= args.size()) {
                std::fprintf(stderr, "on: error: -o needs a file name\n%s", USAGE);
                return 2;
            }
            job.output = args[++i];
        } else if (a == "-map") {
            job.want_map = true;
            // The next argument names the map unless it is an object or an option.
            if (i + 1 < args.size() && !args[i + 1].empty() && args[i + 1][0] != '-' &&
                !ends_with_ci(args[i + 1], ".obj"))
                job.map = args[++i];
        } else if (a == "-com") {
            job.com = true;
        } else if (a == "-dump") {
            job.dump = true;
        } else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, "on: error: unknown option %s\n%s", a.c_str(), USAGE);
            return 2;
        } else {
            job.objects.push_back(a);
        }
    }
    if (job.objects.empty()) {
        std::fprintf(stderr, "on: error: no object files given\n%s", USAGE);
        return 2;
    }
    if (job.dump) {
        int status = 0;
        for (const std::string& file : job.objects) {
            std::vector<uint8_t> bytes;
            std::string message;
            if (!read_file(file, bytes, message)) {
                std::fprintf(stderr, "on: error: %s\n", message.c_str());
                status = 1;
                continue;
            }
            const std::string text = bytes.size() >= 2 && bytes[0] == 'M' && bytes[1] == 'Z'
                                         ? dump_mz(bytes)
                                         : omf::dump(std::span<const uint8_t>(bytes));
            std::printf("%s:\n%s", file.c_str(), text.c_str());
            if (text.find("error: ") != std::string::npos)
                status = 1;
        }
        return status;
    }
    if (job.output.empty())
        job.output = base_name(job.objects.front()) + (job.com ? ".com" : ".exe");
    if (job.want_map && job.map.empty())
        job.map = base_name(job.output) + ".map";
    Diagnostics diag;
    const bool ok = link_job(job, diag);
    for (const std::string& line : diag.lines())
        std::fprintf(stderr, "%s\n", line.c_str());
    return ok ? 0 : 1;
}

} // namespace velkor::on
