// run_in_dosbox and run_screens_in_dosbox: configuration file, child process with its own process
// group and a private HOME (DOSBox writes its default configuration there on first start), time-out
// and clean-up.
#include "dosbox_runner.h"

#include <cctype>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace velkor::e2e {

namespace {

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// DOSBox matches file names without regard to case, so OUT.TXT may reach the disk as any
// existing spelling of it.
std::vector<fs::path> case_variants(const fs::path& folder, const std::string& upper_name) {
    std::vector<fs::path> out;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::string n = entry.path().filename().string();
        for (char& ch : n)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        if (n == upper_name)
            out.push_back(entry.path());
    }
    return out;
}

std::string on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (!path)
        return "";
    std::string dirs = path;
    std::size_t start = 0;
    while (start <= dirs.size()) {
        const std::size_t end = dirs.find(':', start);
        const fs::path candidate =
            fs::path(
                dirs.substr(start, end == std::string::npos ? std::string::npos : end - start)) /
            name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate.string();
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return "";
}

struct Child {
    bool started = false;
    bool timed_out = false;
};

// Runs argv with the environment additions, output to log; kills the group on time-out.
Child run_child(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                const fs::path& log, std::chrono::seconds timeout) {
    Child result;
    const pid_t pid = ::fork();
    if (pid < 0)
        return result;
    if (pid == 0) {
        ::setpgid(0, 0);
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
        }
        const int null_in = ::open("/dev/null", O_RDONLY);
        if (null_in >= 0)
            ::dup2(null_in, 0);
        for (const std::string& e : env)
            ::putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::setpgid(pid, pid);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    for (;;) {
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid)
            break;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(-pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            result.timed_out = true;
            return result;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    result.started = WIFEXITED(status) && WEXITSTATUS(status) != 127;
    return result;
}

} // namespace

std::string find_dosbox() {
    if (const char* env = std::getenv("VELKOR_DOSBOX"); env && *env)
        return env;
    return on_path("dosbox");
}

namespace {

constexpr const char* kNoDosbox = "dosbox was not found on the PATH (Debian package: dosbox)";

struct Session {
    Child child;
    std::string log;
};

// Runs DOSBox on a configuration whose [autoexec] is the given lines followed by `exit`; the
// work folder beside `folder` is removed afterwards. `written` tells whether the run got far
// enough, so that a failed SDL start can be told from a program that wrote nothing.
Session run_autoexec(const fs::path& folder, const std::string& autoexec,
                     const std::function<bool()>& written, std::chrono::seconds timeout) {
    Session session;
    const std::string dosbox = find_dosbox();
    const fs::path work = folder.parent_path() / (folder.filename().string() + ".dosbox");
    fs::create_directories(work / "home");
    const fs::path conf = work / "dosbox.conf";
    {
        std::ofstream c(conf);
        c << "[sdl]\nfullscreen=false\noutput=surface\n"
             "[dosbox]\nmemsize=16\n"
             "[cpu]\ncore=normal\ncycles=max\n"
             "[mixer]\nnosound=true\n"
             "[speaker]\npcspeaker=false\ntandy=off\ndisney=false\n"
             "[midi]\nmpu401=none\nmididevice=none\n"
             "[autoexec]\n"
          << autoexec << "exit\n";
    }
    const std::vector<std::string> env{"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy",
                                       "HOME=" + (work / "home").string()};
    const std::vector<std::string> args{dosbox, "-conf", conf.string(), "-noconsole", "-exit"};
    const fs::path log = work / "dosbox.log";
    session.child = run_child(args, env, log, timeout);
    session.log = read_all(log);
    if (!session.child.timed_out && !written() &&
        session.log.find("Can't init SDL") != std::string::npos) {
        const std::string xvfb = on_path("xvfb-run");
        if (!xvfb.empty()) {
            std::vector<std::string> xargs{xvfb, "-a"};
            xargs.insert(xargs.end(), args.begin(), args.end());
            session.child = run_child(
                xargs, {"SDL_AUDIODRIVER=dummy", "HOME=" + (work / "home").string()}, log, timeout);
            session.log += "\n--- again under xvfb-run ---\n" + read_all(log);
        }
    }
    fs::remove_all(work);
    return session;
}

std::string mount_lines(const fs::path& folder) {
    return "mount c \"" + fs::absolute(folder).string() + "\"\nc:\n";
}

} // namespace

DosboxRun run_in_dosbox(const fs::path& folder, const std::string& program,
                        std::chrono::seconds timeout) {
    DosboxRun run;
    if (find_dosbox().empty()) {
        run.log = kNoDosbox;
        return run;
    }
    for (const fs::path& old : case_variants(folder, "OUT.TXT"))
        fs::remove(old);
    const Session session = run_autoexec(
        folder, mount_lines(folder) + program + " > OUT.TXT\n",
        [&] { return !case_variants(folder, "OUT.TXT").empty(); }, timeout);
    run.log = session.log;
    run.started = session.child.started;
    run.timed_out = session.child.timed_out;
    if (const auto outs = case_variants(folder, "OUT.TXT"); !outs.empty()) {
        run.output_written = true;
        for (char ch : read_all(outs.front()))
            if (ch != '\r')
                run.output += ch;
    }
    return run;
}

DosboxScreens run_screens_in_dosbox(const fs::path& folder, const std::vector<ScreenRun>& runs,
                                    std::chrono::seconds timeout) {
    DosboxScreens result;
    if (find_dosbox().empty()) {
        result.log = kNoDosbox;
        return result;
    }
    const auto screen_name = [](std::size_t i) { return "SCR" + std::to_string(i) + ".TXT"; };
    // `@echo off` and a cleared screen before each program: nothing but the program draws.
    std::string autoexec = "@echo off\n" + mount_lines(folder);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        for (const fs::path& old : case_variants(folder, screen_name(i)))
            fs::remove(old);
        autoexec += "cls\n";
        if (!runs[i].keys.empty()) {
            const std::string keys = "KEYS" + std::to_string(i) + ".BIN";
            std::ofstream out(folder / keys, std::ios::binary);
            for (const auto& [character, scan] : runs[i].keys)
                out << static_cast<char>(character) << static_cast<char>(scan);
            autoexec += "KEYIN < " + keys + "\n";
        }
        autoexec += runs[i].program + "\nSCRDUMP > " + screen_name(i) + "\n";
    }
    const Session session = run_autoexec(
        folder, autoexec, [&] { return !case_variants(folder, screen_name(0)).empty(); }, timeout);
    result.log = session.log;
    result.started = session.child.started;
    result.timed_out = session.child.timed_out;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const auto dumps = case_variants(folder, screen_name(i));
        result.screens.push_back(dumps.empty() ? std::nullopt
                                               : std::optional(read_all(dumps.front())));
    }
    return result;
}

} // namespace velkor::e2e
