// The worker that runs the machine, the pictures it hands over, and the report of how a run
// ended.
#include "dosscreen/run_session.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <system_error>

namespace velkor {

using machine::Stop;

namespace {

// Instructions between looks at the keys and the stop: a few milliseconds of running.
constexpr std::uint64_t kSliceInstructions = 200'000;
// A running program's screen is copied at most this often; the window shows about as many.
constexpr auto kPictureInterval = std::chrono::milliseconds(15);

std::string place(std::uint16_t cs, std::uint16_t ip) {
    char text[40];
    std::snprintf(text, sizeof text, "CS:IP = %04X:%04X", cs, ip);
    return text;
}

// The place the machine's account ends with (" at 1234:0056"), when it has one.
bool placeInFault(const std::string& fault, std::uint16_t& cs, std::uint16_t& ip) {
    const std::size_t at = fault.rfind(" at ");
    unsigned segment = 0, offset = 0;
    if (at == std::string::npos ||
        std::sscanf(fault.c_str() + at, " at %4X:%4X", &segment, &offset) != 2)
        return false;
    cs = static_cast<std::uint16_t>(segment);
    ip = static_cast<std::uint16_t>(offset);
    return true;
}

bool startsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

// What went wrong, in Chinese, from the machine's account of it.
std::string faultWhat(Stop stop, const std::string& fault) {
    struct Wording {
        const char* account;
        const char* chinese;
    };
    static const Wording kWordings[] = {
        {"execution reached the interrupt vector table", "程序跳进了中断向量表和BIOS数据区"},
        {"execution left conventional memory", "程序跳出了常规内存（跳到了显存或ROM区）"},
        {"the stack wrapped around", "堆栈越过SS:0000绕回了段顶（堆栈溢出）"},
        {"HLT with interrupts disabled", "在关中断时执行了HLT，机器将永远等待"},
    };
    if (stop == Stop::InvalidOpcode) {
        const std::size_t open = fault.find('('), close = fault.find(')');
        if (open != std::string::npos && close != std::string::npos && open < close)
            return "遇到无效指令（机器码 " + fault.substr(open + 1, close - open - 1) + "）";
        return "遇到无效指令";
    }
    for (const Wording& wording : kWordings)
        if (startsWith(fault, wording.account))
            return wording.chinese;
    unsigned vector = 0;
    if (std::sscanf(fault.c_str(), "INT %2Xh has no handler", &vector) == 1) {
        char text[96];
        std::snprintf(text, sizeof text, "INT %02Xh 没有处理程序：中断向量表被改写了", vector);
        return text;
    }
    if (stop == Stop::InputEnded)
        return "程序等待按键时输入已经结束";
    return fault.empty() ? std::string("程序异常停止") : fault;
}

} // namespace

ScreenPicture PictureOf(const machine::Video& video) {
    ScreenPicture picture;
    picture.graphics = video.graphics();
    if (picture.graphics) {
        picture.pixels.resize(machine::kGraphicsWidth * machine::kGraphicsHeight);
        for (int y = 0; y < machine::kGraphicsHeight; ++y)
            for (int x = 0; x < machine::kGraphicsWidth; ++x)
                picture.pixels[static_cast<std::size_t>(y * machine::kGraphicsWidth + x)] =
                    video.pixel(x, y);
        picture.palette = video.palette();
    } else {
        picture.cells.reserve(machine::kTextColumns * machine::kTextRows);
        for (int row = 0; row < machine::kTextRows; ++row)
            for (int column = 0; column < machine::kTextColumns; ++column)
                picture.cells.push_back(video.cell(row, column));
        picture.cursor = video.cursor();
        picture.cursorVisible = video.cursor_visible();
        picture.cursorShape = video.cursor_shape();
    }
    return picture;
}

bool SameScreen(const ScreenPicture& a, const ScreenPicture& b) {
    return a.graphics == b.graphics && a.cells == b.cells && a.cursor.row == b.cursor.row &&
           a.cursor.column == b.cursor.column && a.cursorVisible == b.cursorVisible &&
           a.cursorShape == b.cursorShape && a.pixels == b.pixels && a.palette == b.palette;
}

std::string StopReport(Stop stop, const std::string& fault, std::uint16_t cs, std::uint16_t ip,
                       std::optional<int> exitCode, bool resident) {
    if (stop == Stop::Exited) {
        return std::string(resident ? "程序已结束（驻留内存）" : "程序已结束") + "，返回码 " +
               std::to_string(exitCode.value_or(0));
    }
    if (stop == Stop::Requested)
        return "程序已被停止，停在 " + place(cs, ip);
    std::string account = fault;
    if (placeInFault(fault, cs, ip))
        account.resize(fault.rfind(" at "));
    return "程序出错：" + faultWhat(stop, account) + "，位置 " + place(cs, ip);
}

std::filesystem::path FindDosFile(const std::filesystem::path& folder, const std::string& name) {
    const std::filesystem::path exact = folder / name;
    std::error_code error;
    if (std::filesystem::exists(exact, error))
        return exact;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string candidate = entry.path().filename().string();
        if (std::ranges::equal(candidate, name, [](unsigned char a, unsigned char b) {
                return std::tolower(a) == std::tolower(b);
            }))
            return entry.path();
    }
    return exact;
}

RunSession::RunSession() : m_machine(std::make_unique<machine::Machine>()) {}

RunSession::~RunSession() {
    requestStop();
    if (m_worker.joinable())
        m_worker.join();
}

bool RunSession::start(const std::filesystem::path& program,
                       const std::filesystem::path& workingFolder) {
    if (m_status.state != RunState::NotStarted)
        return false;
    m_machine->dos().set_working_folder(workingFolder);
    m_machine->dos().set_note_prefix("Velkor");
    const machine::LoadResult loaded = m_machine->load(program);
    if (!loaded.ok) {
        std::error_code error;
        const std::string name = program.filename().string();
        publish(RunState::Faulted, std::filesystem::exists(program, error)
                                       ? "无法载入程序 " + name + "：" + loaded.error
                                       : "找不到程序 " + name + "，请先编译和链接");
        return false;
    }
    publish(RunState::Running, "程序正在运行");
    m_worker = std::thread([this] { work(); });
    return true;
}

void RunSession::pressKey(machine::Key key) {
    const std::lock_guard lock(m_mutex);
    m_input.push_back({Input::Press, key});
    // The key wakes a program that waits for one.
    if (m_status.state == RunState::WaitingForKey)
        m_status.state = RunState::Running;
    m_inputArrived.notify_all();
}

void RunSession::releaseKey(std::uint8_t scan) {
    const std::lock_guard lock(m_mutex);
    m_input.push_back({Input::Release, {0, scan}});
    m_inputArrived.notify_all();
}

void RunSession::setShiftFlags(std::uint8_t flags) {
    const std::lock_guard lock(m_mutex);
    m_input.push_back({Input::Shift, {flags, 0}});
}

void RunSession::requestStop() {
    const std::lock_guard lock(m_mutex);
    m_stopRequested = true;
    m_machine->request_stop();
    m_inputArrived.notify_all();
}

std::uint64_t RunSession::generation() const {
    const std::lock_guard lock(m_mutex);
    return m_generation;
}

ScreenPicture RunSession::picture() const {
    const std::lock_guard lock(m_mutex);
    return m_picture;
}

RunStatus RunSession::status() const {
    const std::lock_guard lock(m_mutex);
    return m_status;
}

bool RunSession::waitFor(const std::function<bool(const RunStatus&)>& done,
                         std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return done(m_status); });
}

bool RunSession::waitUntilSettled(std::chrono::milliseconds timeout) const {
    return waitFor(
        [](const RunStatus& status) {
            return status.state != RunState::Running && status.state != RunState::NotStarted;
        },
        timeout);
}

bool RunSession::feedInput() {
    std::deque<Input> input;
    {
        const std::lock_guard lock(m_mutex);
        input.swap(m_input);
    }
    for (const Input& event : input) {
        switch (event.kind) {
        case Input::Press:
            m_machine->press_key(event.key);
            break;
        case Input::Release:
            m_machine->release_key(event.key.scan);
            break;
        case Input::Shift:
            m_machine->keyboard().set_shift_flags(event.key.ascii);
            break;
        }
    }
    return !input.empty();
}

void RunSession::publish(RunState state, const std::string& message) {
    ScreenPicture picture = PictureOf(m_machine->video());
    const std::lock_guard lock(m_mutex);
    m_picture = std::move(picture);
    // A key that came after the program began to wait keeps the state at Running.
    if (!(state == RunState::WaitingForKey && !m_input.empty()))
        m_status.state = state;
    if (!message.empty())
        m_status.message = message;
    if (state == RunState::Ended)
        m_status.exitCode = m_machine->exit_code();
    m_status.instructions = m_machine->instructions();
    ++m_generation;
    m_changed.notify_all();
}

void RunSession::work() {
    auto lastPicture = std::chrono::steady_clock::now();
    for (;;) {
        bool stopRequested = false;
        {
            const std::lock_guard lock(m_mutex);
            stopRequested = m_stopRequested;
        }
        if (stopRequested) {
            const x86::Registers& regs = m_machine->regs();
            publish(RunState::Stopped,
                    StopReport(Stop::Requested, {}, regs.cs, regs.ip, {}, false));
            return;
        }
        feedInput();
        const Stop stop = m_machine->run(kSliceInstructions);
        if (stop == Stop::Budget) {
            const auto now = std::chrono::steady_clock::now();
            if (now - lastPicture >= kPictureInterval) {
                publish(RunState::Running, "程序正在运行");
                lastPicture = now;
            }
            continue;
        }
        if (stop == Stop::WaitingForKey) {
            publish(RunState::WaitingForKey, "程序正在等待按键");
            std::unique_lock lock(m_mutex);
            m_inputArrived.wait(lock, [this] { return !m_input.empty() || m_stopRequested; });
            if (!m_stopRequested)
                m_status.message = "程序正在运行";
            continue;
        }
        const x86::Registers& regs = m_machine->regs();
        const RunState state = stop == Stop::Exited      ? RunState::Ended
                               : stop == Stop::Requested ? RunState::Stopped
                                                         : RunState::Faulted;
        publish(state, StopReport(stop, m_machine->fault(), regs.cs, regs.ip,
                                  m_machine->exit_code(), m_machine->dos().resident));
        return;
    }
}

} // namespace velkor
