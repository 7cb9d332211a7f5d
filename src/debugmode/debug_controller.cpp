// The debugging mode's controller: the session and the console on one machine, runs in
// slices, the documents' breakpoints and the docks' models.
#include "debugmode/debug_controller.h"

#include "base/cp437.h"
#include "debuginfo/debug_info.h"
#include "dosscreen/run_session.h"
#include "x86/decoder.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>

namespace velkor {

namespace {

using debugsession::StopEvent;
using debugsession::StopKind;

std::string upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string trimmed(const std::string& text) {
    const auto begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos)
        return {};
    return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

// The file name without its folder, in capitals: DOS names compare without regard to case, and
// an INCLUDE may name its file with a DOS path ("LIB\IO.INC").
std::string baseName(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\:");
    return upper(slash == std::string::npos ? path : path.substr(slash + 1));
}

struct NamedRegister {
    const char* name;
    std::uint16_t x86::Registers::*field;
};

constexpr std::array<NamedRegister, 13> kRegisters = {{
    {"AX", &x86::Registers::ax},
    {"BX", &x86::Registers::bx},
    {"CX", &x86::Registers::cx},
    {"DX", &x86::Registers::dx},
    {"SP", &x86::Registers::sp},
    {"BP", &x86::Registers::bp},
    {"SI", &x86::Registers::si},
    {"DI", &x86::Registers::di},
    {"DS", &x86::Registers::ds},
    {"ES", &x86::Registers::es},
    {"SS", &x86::Registers::ss},
    {"CS", &x86::Registers::cs},
    {"IP", &x86::Registers::ip},
}};

struct NamedFlag {
    const char* name;
    std::uint16_t mask;
};

constexpr std::array<NamedFlag, 9> kFlags = {{
    {"OF", x86::flag::OF},
    {"DF", x86::flag::DF},
    {"IF", x86::flag::IF},
    {"TF", x86::flag::TF},
    {"SF", x86::flag::SF},
    {"ZF", x86::flag::ZF},
    {"AF", x86::flag::AF},
    {"PF", x86::flag::PF},
    {"CF", x86::flag::CF},
}};

std::optional<std::uint16_t x86::Registers::*> registerNamed(const std::string& name) {
    for (const NamedRegister& r : kRegisters)
        if (name == r.name)
            return r.field;
    return std::nullopt;
}

std::string hex(std::uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

} // namespace

DebugController::DebugController()
    : m_console(m_consoleIn, m_consoleOut), m_session(m_console.machine()) {
    // The console reads the program's keys from its input stream, which is empty here: the
    // program's keys come from the program screen (press_key()), and a program that waits for
    // one waits instead of finding the input ended.
    machine().keyboard().source = nullptr;
}

bool DebugController::start(const std::filesystem::path& program,
                            const std::filesystem::path& workingFolder,
                            const std::string& sourceName, std::string& error) {
    m_running = false;
    m_finished = false;
    m_program = program;
    m_workingFolder = workingFolder;
    m_sourceName = sourceName;
    m_notice.clear();
    m_lineFile = sourceName;
    m_debugFiles.clear();
    m_procedures.clear();
    m_variables.clear();
    machine().dos().set_working_folder(workingFolder);
    if (!m_session.load(program, "", {}, error)) {
        error = "无法载入程序 " + program.filename().string() + "：" + error;
        return false;
    }
    std::error_code noTime;
    m_programTime = std::filesystem::last_write_time(program, noTime);
    const std::filesystem::path debugFile = debuginfo::debug_file_for(program);
    std::string readError;
    std::optional<debuginfo::DebugInfo> info;
    std::error_code ignored;
    if (!std::filesystem::exists(debugFile, ignored))
        m_notice = "没有调试信息文件 " + debugFile.filename().string() +
                   "：按地址调试，当前位置见“反汇编”窗口。";
    else if (!(info = debuginfo::read_debug_info(debugFile, readError)))
        m_notice = "调试信息文件 " + debugFile.filename().string() + " 无法读取（" + readError +
                   "）：按地址调试，当前位置见“反汇编”窗口。";
    else if (std::filesystem::last_write_time(debugFile, ignored) + std::chrono::seconds(2) <
             std::filesystem::last_write_time(program, ignored))
        m_notice = "调试信息文件 " + debugFile.filename().string() +
                   " 比程序旧，源程序行可能对不上：请重新汇编和链接。";
    if (info) {
        m_debugFiles = info->files;
        for (const std::string& file : info->files)
            if (baseName(file) == baseName(sourceName))
                m_lineFile = file;
        if (m_lineFile == sourceName && info->files.size() == 1)
            m_lineFile = info->files.front();
        m_session.set_line_map(
            debugsession::line_map_of(*info).relocated(m_session.image_segment()));
        readSymbols(*info);
        if (m_session.line_map().empty() && m_notice.empty())
            m_notice = "调试信息中没有源程序行：按地址调试，当前位置见“反汇编”窗口。";
    }
    // The session keeps its breakpoints over a load and places them on the new lines; those it
    // could not place before are placed now.
    for (const auto& entry : m_breakpoints)
        placeBreakpoints(entry.first);
    noteRegisters();
    return true;
}

std::vector<std::filesystem::path> DebugController::sourcesNewerThanProgram() const {
    std::vector<std::filesystem::path> newer;
    if (!loaded())
        return newer;
    std::set<std::string> seen;
    std::vector<std::string> names = {m_lineFile};
    names.insert(names.end(), m_debugFiles.begin(), m_debugFiles.end());
    for (std::string name : names) {
        std::ranges::replace(name, '\\', '/'); // an INCLUDE's DOS path
        if (!seen.insert(upper(name)).second)
            continue;
        const std::filesystem::path path = FindDosFile(m_workingFolder, name);
        std::error_code missing;
        const auto written = std::filesystem::last_write_time(path, missing);
        if (!missing && written > m_programTime)
            newer.push_back(path);
    }
    return newer;
}

void DebugController::readSymbols(const debuginfo::DebugInfo& info) {
    const std::uint16_t base = m_session.image_segment();
    for (const debuginfo::Symbol& symbol : info.symbols) {
        const CodeAddress at{static_cast<std::uint16_t>(symbol.paragraph + base), symbol.offset};
        if (symbol.kind == debuginfo::SymbolKind::Procedure)
            m_procedures.push_back({symbol.name, at.linear(), at.linear()});
        else if (symbol.kind == debuginfo::SymbolKind::Variable)
            m_variables.push_back({symbol.name, symbol.type, at,
                                   std::max<std::uint32_t>(symbol.size, 1),
                                   std::max<std::uint32_t>(symbol.count, 1),
                                   symbol.type == "byte" && symbol.count > 1});
    }
    // A procedure runs up to the next one or the end of its segment.
    std::ranges::sort(m_procedures, {}, &Procedure::begin);
    for (std::size_t i = 0; i < m_procedures.size(); ++i) {
        std::uint32_t end = m_procedures[i].begin + 0x10000;
        for (const debuginfo::Segment& segment : info.segments) {
            const std::uint32_t first = (std::uint32_t{segment.paragraph} + base) << 4;
            if (m_procedures[i].begin >= first && m_procedures[i].begin < first + segment.length)
                end = first + segment.length;
        }
        if (i + 1 < m_procedures.size())
            end = std::min(end, m_procedures[i + 1].begin);
        m_procedures[i].end = end;
    }
}

void DebugController::stop() {
    m_running = false;
    m_finished = false;
    m_session.stop();
}

std::optional<int> DebugController::currentLine() const {
    return currentLineIn(m_sourceName);
}

std::optional<int> DebugController::currentLineIn(const std::string& file) const {
    const std::optional<debugsession::SourceLine> line = m_session.current_line();
    if (!line || baseName(line->file) != baseName(lineMapName(baseName(file))))
        return std::nullopt;
    return line->line;
}

// ---- Breakpoints --------------------------------------------------------------------------

void DebugController::placeBreakpoints(const std::string& file) {
    FileBreakpoints& book = m_breakpoints[file];
    if (!loaded() || !hasLines())
        return;
    const std::string name = lineMapName(file);
    for (const int line : book.lines)
        if (!book.ids.contains(line))
            if (const int id = m_session.add_line_breakpoint(name, line).id) {
                book.ids[line] = id;
                applyProperties(book, line);
            }
}

void DebugController::applyProperties(const FileBreakpoints& book, int line) {
    const auto id = book.ids.find(line);
    if (id == book.ids.end())
        return;
    const auto properties = book.properties.find(line);
    const BreakpointProperties wanted =
        properties == book.properties.end() ? BreakpointProperties{} : properties->second;
    m_session.enable_breakpoint(id->second, wanted.enabled);
    m_session.set_hit_count(id->second, wanted.hitCount);
}

std::string DebugController::lineMapName(const std::string& file) const {
    if (file == baseName(m_sourceName))
        return m_lineFile;
    for (const std::string& named : m_debugFiles)
        if (baseName(named) == file)
            return named;
    return file;
}

std::vector<MovedBreakpoint> DebugController::setBreakpointLines(const std::string& file,
                                                                 std::set<int> lines) {
    FileBreakpoints& book = m_breakpoints[baseName(file)];
    // The same number of markers on other lines: an edit moved them, in their order, and each
    // keeps its properties. Otherwise markers came or went, and the others stayed where they
    // were.
    if (!book.properties.empty() && lines.size() == book.lines.size() && lines != book.lines) {
        std::map<int, BreakpointProperties> moved;
        for (auto from = book.lines.begin(), to = lines.begin(); to != lines.end(); ++from, ++to)
            if (const auto properties = book.properties.find(*from);
                properties != book.properties.end())
                moved[*to] = properties->second;
        book.properties = std::move(moved);
    } else {
        std::erase_if(book.properties,
                      [&lines](const auto& entry) { return !lines.contains(entry.first); });
    }
    for (auto it = book.ids.begin(); it != book.ids.end();)
        if (!lines.contains(it->first)) {
            m_session.remove_breakpoint(it->second);
            it = book.ids.erase(it);
        } else {
            ++it;
        }
    book.lines = std::move(lines);
    placeBreakpoints(baseName(file));
    // Where the session put each one: a line without code has it on the next line with code.
    std::vector<MovedBreakpoint> moved;
    for (const auto& [line, id] : book.ids)
        for (const debugsession::Breakpoint& breakpoint : m_session.breakpoints())
            if (breakpoint.id == id && breakpoint.line && breakpoint.line->line != line)
                moved.push_back({line, breakpoint.line->line});
    for (const MovedBreakpoint& move : moved) {
        const int id = book.ids[move.from];
        book.ids.erase(move.from);
        book.lines.erase(move.from);
        const auto properties = book.properties.extract(move.from);
        if (book.lines.insert(move.to).second) {
            book.ids[move.to] = id;
            if (!properties.empty())
                book.properties[move.to] = properties.mapped();
        } else {
            m_session.remove_breakpoint(id); // the line had one already
        }
    }
    return moved;
}

std::vector<BreakpointRow> DebugController::breakpointRows() const {
    std::vector<BreakpointRow> rows;
    for (const auto& [file, book] : m_breakpoints)
        for (const int line : book.lines) {
            BreakpointRow row{file, line};
            if (const auto properties = book.properties.find(line);
                properties != book.properties.end()) {
                row.enabled = properties->second.enabled;
                row.hitCount = properties->second.hitCount;
            }
            if (const auto id = book.ids.find(line); id != book.ids.end())
                for (const debugsession::Breakpoint& breakpoint : m_session.breakpoints())
                    if (breakpoint.id == id->second) {
                        row.hits = breakpoint.hits;
                        row.placed = true;
                    }
            rows.push_back(row);
        }
    return rows;
}

void DebugController::setBreakpointEnabled(const std::string& file, int line, bool enabled) {
    FileBreakpoints& book = m_breakpoints[baseName(file)];
    if (!book.lines.contains(line))
        return;
    book.properties[line].enabled = enabled;
    applyProperties(book, line);
}

void DebugController::setBreakpointHitCount(const std::string& file, int line,
                                            std::uint32_t hitCount) {
    FileBreakpoints& book = m_breakpoints[baseName(file)];
    if (!book.lines.contains(line))
        return;
    book.properties[line].hitCount = std::max<std::uint32_t>(hitCount, 1);
    applyProperties(book, line);
}

std::set<int> DebugController::disabledBreakpointLines(const std::string& file) const {
    std::set<int> lines;
    if (const auto book = m_breakpoints.find(baseName(file)); book != m_breakpoints.end())
        for (const auto& [line, properties] : book->second.properties)
            if (!properties.enabled)
                lines.insert(line);
    return lines;
}

const std::set<int>& DebugController::breakpointLines(const std::string& file) const {
    static const std::set<int> none;
    const auto it = m_breakpoints.find(baseName(file));
    return it == m_breakpoints.end() ? none : it->second.lines;
}

bool DebugController::sessionHasBreakpoint(const std::string& file, int line) const {
    for (const debugsession::Breakpoint& breakpoint : m_session.breakpoints())
        if (breakpoint.line && baseName(breakpoint.line->file) == baseName(file) &&
            breakpoint.line->line == line && breakpoint.enabled)
            return true;
    return false;
}

// ---- Running ------------------------------------------------------------------------------

void DebugController::noteRegisters() {
    m_before = machine().regs();
}

void DebugController::begin(RunKind kind, int line, const std::string& file) {
    noteRegisters();
    m_kind = kind;
    m_runLine = line;
    m_runFile = file.empty() ? m_lineFile : lineMapName(baseName(file));
    m_running = true;
    m_started = false;
}

std::optional<StopEvent> DebugController::runSlice(std::chrono::microseconds sliceTime) {
    if (!m_running)
        return std::nullopt;
    const auto began = std::chrono::steady_clock::now();
    StopEvent event;
    if (m_started) {
        event = m_session.resume(m_sliceBudget);
    } else {
        m_started = true;
        switch (m_kind) {
        case RunKind::Continue:
            event = m_session.continue_run(m_sliceBudget);
            break;
        case RunKind::StepInto:
            event = m_session.step_into(m_sliceBudget);
            break;
        case RunKind::StepOver:
            event = m_session.step_over(m_sliceBudget);
            break;
        case RunKind::StepOut:
            event = m_session.step_out(m_sliceBudget);
            break;
        case RunKind::RunToLine:
            event = m_session.run_to_line(m_runFile, m_runLine, m_sliceBudget);
            break;
        }
    }
    // The next slice's budget from this one's speed: about sliceTime each.
    const auto took = std::chrono::steady_clock::now() - began;
    if (event.kind == StopKind::Budget) {
        if (took < sliceTime / 2)
            m_sliceBudget = std::min<std::uint64_t>(m_sliceBudget * 2, 200'000'000);
        else if (took > sliceTime)
            m_sliceBudget = std::max<std::uint64_t>(m_sliceBudget / 2, 1'000);
    }
    m_waitingForKey = event.kind == StopKind::WaitingForKey;
    if (event.kind == StopKind::Budget || event.kind == StopKind::WaitingForKey)
        return std::nullopt; // a waiting program goes on once a key comes
    m_running = false;
    if (event.kind == StopKind::Exited || event.kind == StopKind::Fault)
        m_finished = true;
    return event;
}

StopEvent DebugController::runToEnd() {
    for (;;)
        if (std::optional<StopEvent> event = runSlice(std::chrono::seconds(10)))
            return *event;
        else if (!m_running)
            return {};
}

StopEvent DebugController::stepBack() {
    noteRegisters();
    m_running = false;
    StopEvent event = m_session.step_back();
    if (event.kind == StopKind::SteppedBack)
        m_finished = false;
    return event;
}

bool DebugController::restart(std::string& error) {
    m_running = false;
    m_finished = false;
    const bool restarted = m_session.restart(error);
    noteRegisters();
    return restarted;
}

std::string DebugController::stopText(const StopEvent& event) const {
    const std::string at = debugsession::address_text(m_session.current_address());
    const std::optional<int> line = currentLine();
    const std::string where = line ? "第 " + std::to_string(*line) + " 行（" + at + "）" : at;
    switch (event.kind) {
    case StopKind::StepDone:
        return "停在" + where;
    case StopKind::Breakpoint:
        return "在断点处停下：" + where;
    case StopKind::Watch: {
        std::string name;
        for (const debugsession::Watch& watch : m_session.watches())
            if (watch.id == event.watch)
                name = watch.name;
        const auto bytes = [](const std::vector<std::uint8_t>& value) {
            std::string text;
            for (const std::uint8_t byte : value)
                text += (text.empty() ? "" : " ") + hex(byte, 2);
            return text;
        };
        return "监视的变量 " + name + " 改变了（" + bytes(event.old_value) + " → " +
               bytes(event.new_value) + "），停在" + where;
    }
    case StopKind::Exited:
        return "程序已结束，返回码 " + std::to_string(event.exit_code) + "。按 F5 重新开始。";
    case StopKind::Fault:
        return "程序出错，已停止：" + event.message;
    case StopKind::Paused:
        return "已暂停，停在" + where;
    case StopKind::WaitingForKey:
        return "程序在等待按键：请在“程序屏幕”窗口中按键。";
    case StopKind::InputEnded:
        return "程序在等待输入，但已没有输入。";
    case StopKind::Budget:
        return "程序仍在运行……";
    case StopKind::SteppedBack:
        return "已后退，停在" + where +
               (m_session.files_written_since() ? "。注意：程序在此之后写过的文件不会恢复。" : "");
    case StopKind::Refused:
        return m_finished || !loaded() ? "程序已结束或尚未开始：按 F5 开始调试。"
                                       : "无法执行（" + event.message + "）。";
    }
    return event.message;
}

// ---- Registers and flags ----------------------------------------------------------------

std::vector<RegisterRow> DebugController::registers() const {
    std::vector<RegisterRow> rows;
    const x86::Registers& now = m_session.machine().regs();
    for (const NamedRegister& r : kRegisters)
        rows.push_back({r.name, now.*r.field, now.*r.field != m_before.*r.field});
    return rows;
}

std::vector<FlagBit> DebugController::flags() const {
    std::vector<FlagBit> bits;
    const std::uint16_t now = m_session.machine().regs().flags;
    for (const NamedFlag& f : kFlags)
        bits.push_back(
            {f.name, f.mask, (now & f.mask) != 0, ((now ^ m_before.flags) & f.mask) != 0});
    return bits;
}

bool DebugController::setRegister(const std::string& name, std::uint16_t value) {
    const auto field = registerNamed(upper(name));
    if (!field)
        return false;
    machine().regs().*(*field) = value;
    m_session.machine_changed();
    return true;
}

void DebugController::toggleFlag(std::uint16_t mask) {
    machine().regs().flags ^= mask;
    m_session.machine_changed();
}

// ---- Memory ---------------------------------------------------------------------------------

AddressResult DebugController::evaluate(const std::string& expression) const {
    const std::string text = upper(trimmed(expression));
    if (text.empty())
        return {std::nullopt, "请输入地址：例如 DS:SI、ES:100、1234:0010 或变量名。"};
    const x86::Registers& regs = m_session.machine().regs();
    const auto variable = [&](const std::string& name) -> const VariableRow* {
        for (const VariableRow& row : m_variables)
            if (upper(row.name) == name)
                return &row;
        return nullptr;
    };
    // One term: a register, a variable (its offset; its segment through `segment`) or a number.
    const auto term = [&](std::string word, std::uint16_t* segment,
                          std::string& error) -> std::optional<std::uint32_t> {
        word = trimmed(word);
        if (word.empty()) {
            error = "地址“" + trimmed(expression) + "”不完整。";
            return std::nullopt;
        }
        if (const auto field = registerNamed(word))
            return regs.*(*field);
        if (const VariableRow* row = variable(word)) {
            if (segment)
                *segment = row->address.segment;
            return row->address.offset;
        }
        std::string digits = word;
        if (digits.size() > 1 && digits.back() == 'H')
            digits.pop_back();
        if (const std::optional<std::uint32_t> value = ParseNumber(digits, 4, NumberFormat::Hex)) {
            if (*value > 0xFFFF) {
                error = "“" + word + "”超出 0 到 FFFF 的范围。";
                return std::nullopt;
            }
            return *value;
        }
        error = m_variables.empty()
                    ? "“" + word + "”不是寄存器或十六进制数（程序没有调试信息，不能用变量名）。"
                    : "“" + word + "”不是寄存器、变量名或十六进制数。";
        return std::nullopt;
    };
    // Terms joined by + and -.
    const auto sum = [&](const std::string& part, std::uint16_t* segment,
                         std::string& error) -> std::optional<std::uint16_t> {
        std::uint32_t total = 0;
        std::size_t start = 0;
        bool minus = false;
        for (std::size_t i = 0; i <= part.size(); ++i)
            if (i == part.size() || part[i] == '+' || part[i] == '-') {
                const std::optional<std::uint32_t> value =
                    term(part.substr(start, i - start), segment, error);
                if (!value)
                    return std::nullopt;
                total = minus ? total - *value : total + *value;
                if (i < part.size())
                    minus = part[i] == '-';
                start = i + 1;
            }
        return static_cast<std::uint16_t>(total);
    };

    std::string error;
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos) {
        std::uint16_t segment = regs.ds;
        const std::optional<std::uint16_t> offset = sum(text, &segment, error);
        if (!offset)
            return {std::nullopt, error};
        return {CodeAddress{segment, *offset}, {}};
    }
    if (text.find(':', colon + 1) != std::string::npos)
        return {std::nullopt, "地址“" + trimmed(expression) + "”里只能有一个冒号。"};
    const std::optional<std::uint16_t> segment = sum(text.substr(0, colon), nullptr, error);
    if (!segment)
        return {std::nullopt, error};
    const std::optional<std::uint16_t> offset = sum(text.substr(colon + 1), nullptr, error);
    if (!offset)
        return {std::nullopt, error};
    return {CodeAddress{*segment, *offset}, {}};
}

std::vector<MemoryRow> DebugController::memoryRows(CodeAddress from, int rows) const {
    std::vector<MemoryRow> result;
    const x86::Memory& memory = m_session.machine().memory();
    for (int row = 0; row < rows; ++row) {
        MemoryRow line;
        line.address = {from.segment, static_cast<std::uint16_t>(from.offset + 16 * row)};
        for (int i = 0; i < 16; ++i)
            line.bytes.push_back(memory.read8(line.address.segment,
                                              static_cast<std::uint16_t>(line.address.offset + i)));
        result.push_back(std::move(line));
    }
    return result;
}

void DebugController::writeByte(CodeAddress at, std::uint8_t value) {
    machine().memory().write8(at.segment, at.offset, value);
    m_session.machine_changed();
}

// ---- Stack, variables, code ---------------------------------------------------------------

std::optional<std::string> DebugController::procedureAt(CodeAddress at) const {
    for (const Procedure& procedure : m_procedures)
        if (at.linear() >= procedure.begin && at.linear() < procedure.end)
            return procedure.name;
    return std::nullopt;
}

std::vector<StackRow> DebugController::stackRows(int rows) const {
    const x86::Registers& regs = m_session.machine().regs();
    const x86::Memory& memory = m_session.machine().memory();
    const auto byteAt = [&](std::uint16_t offset) { return memory.read8(regs.cs, offset); };
    // Whether a near CALL ends right in front of offset in CS (direct, or through a register
    // or memory operand).
    const auto afterCall = [&](std::uint16_t offset) {
        if (byteAt(static_cast<std::uint16_t>(offset - 3)) == 0xE8)
            return true;
        for (int length = 2; length <= 4; ++length) {
            const std::uint8_t modrm = byteAt(static_cast<std::uint16_t>(offset - length + 1));
            if (byteAt(static_cast<std::uint16_t>(offset - length)) != 0xFF ||
                ((modrm >> 3) & 7) != 2)
                continue;
            const int mod = modrm >> 6;
            const int wanted = mod == 3 ? 2 : mod == 1 ? 3 : mod == 2 || (modrm & 7) == 6 ? 4 : 2;
            if (wanted == length)
                return true;
        }
        return false;
    };
    std::vector<StackRow> result;
    for (int row = 0; row < rows; ++row) {
        StackRow line;
        line.address = {regs.ss, static_cast<std::uint16_t>(regs.sp + 2 * row)};
        line.value = memory.read16(line.address.segment, line.address.offset);
        if (afterCall(line.value)) {
            const CodeAddress back{regs.cs, line.value};
            if (const std::optional<std::string> procedure = procedureAt(back))
                line.note = "返回到 " + *procedure;
            else if (!m_procedures.empty() || hasLines())
                line.note = "返回地址 " + debugsession::address_text(back);
        }
        result.push_back(std::move(line));
    }
    return result;
}

std::uint32_t DebugController::variableValue(const VariableRow& variable,
                                             std::uint32_t item) const {
    const x86::Memory& memory = m_session.machine().memory();
    const std::uint32_t linear = variable.address.linear() + item * variable.size;
    std::uint32_t value = 0;
    for (std::uint32_t i = 0; i < std::min<std::uint32_t>(variable.size, 4); ++i)
        value |= std::uint32_t{memory.read8(linear + i)} << (8 * i);
    return value;
}

std::string DebugController::variableText(const VariableRow& variable, NumberFormat format) const {
    constexpr std::uint32_t kMostItems = 16;
    constexpr std::uint32_t kMostChars = 64;
    const int size = static_cast<int>(std::min<std::uint32_t>(variable.size, 4));
    if (variable.text) {
        std::string text = "'";
        for (std::uint32_t i = 0; i < std::min(variable.count, kMostChars); ++i) {
            const auto byte = static_cast<std::uint8_t>(variableValue(variable, i));
            text += byte >= 0x20 && byte != 0x7F ? Cp437ToUtf8(byte) : std::string(".");
        }
        return text + (variable.count > kMostChars ? "'..." : "'");
    }
    std::string text;
    for (std::uint32_t i = 0; i < std::min(variable.count, kMostItems); ++i)
        text += (i ? " " : "") + FormatNumber(variableValue(variable, i), size, format);
    return text + (variable.count > kMostItems ? " ..." : "");
}

bool DebugController::setVariable(const VariableRow& variable, const std::string& text,
                                  NumberFormat format, std::string& error) {
    const std::string value = trimmed(text);
    x86::Memory& memory = machine().memory();
    const std::uint32_t linear = variable.address.linear();
    const std::uint32_t total = variable.size * variable.count;
    if (variable.text && value.size() >= 2 && (value.front() == '\'' || value.front() == '"') &&
        value.back() == value.front()) {
        const std::string chars = value.substr(1, value.size() - 2);
        if (chars.size() > total) {
            error = variable.name + " 只有 " + std::to_string(total) + " 个字节。";
            return false;
        }
        for (std::size_t i = 0; i < chars.size(); ++i)
            memory.write8(linear + static_cast<std::uint32_t>(i),
                          static_cast<std::uint8_t>(chars[i]));
        m_session.machine_changed();
        return true;
    }
    std::vector<std::uint32_t> items;
    std::string item;
    const int size = static_cast<int>(std::min<std::uint32_t>(variable.size, 4));
    for (std::size_t i = 0; i <= value.size(); ++i) {
        if (i < value.size() && value[i] != ' ' && value[i] != ',') {
            item += value[i];
            continue;
        }
        if (item.empty())
            continue;
        const std::optional<std::uint32_t> number = ParseNumber(item, size, format);
        if (!number) {
            error = "“" + item + "”不是" + NumberFormatName(format) + "的" + std::to_string(size) +
                    " 字节数值。";
            return false;
        }
        items.push_back(*number);
        item.clear();
    }
    if (items.empty()) {
        error = "请输入数值。";
        return false;
    }
    if (items.size() > variable.count) {
        error = variable.name + " 只有 " + std::to_string(variable.count) + " 项。";
        return false;
    }
    for (std::size_t i = 0; i < items.size(); ++i)
        for (int b = 0; b < size; ++b)
            memory.write8(linear + static_cast<std::uint32_t>(i) * variable.size +
                              static_cast<std::uint32_t>(b),
                          static_cast<std::uint8_t>(items[i] >> (8 * b)));
    m_session.machine_changed();
    return true;
}

std::vector<DisassemblyRow> DebugController::disassembly(int before, int after) const {
    const machine::Machine& m = m_session.machine();
    const std::uint16_t cs = m.regs().cs;
    const std::uint16_t ip = m.regs().ip;
    const auto decodeAt = [&](std::uint16_t offset) {
        return x86::decode_for_listing(
            [&](std::uint32_t k) {
                return m.memory().read8(cs, static_cast<std::uint16_t>(offset + k));
            },
            offset);
    };
    const auto row = [&](std::uint16_t offset, const x86::Decoded& d) {
        DisassemblyRow line;
        line.address = {cs, offset};
        for (int i = 0; i < std::max<int>(d.length, 1); ++i)
            line.bytes += hex(m.memory().read8(cs, static_cast<std::uint16_t>(offset + i)), 2);
        line.text = x86::format_debug(d);
        line.current = offset == ip;
        if (const auto source = m_session.line_map().line_at(line.address))
            line.line = source->line;
        return line;
    };
    // Code runs forwards only: the instructions before IP are those of the farthest start that
    // decodes into IP exactly.
    std::vector<DisassemblyRow> rows;
    const int reach = std::min<int>(ip, before * 5);
    for (int back = reach; back > 0; --back) {
        std::vector<DisassemblyRow> earlier;
        auto offset = static_cast<std::uint16_t>(ip - back);
        while (offset < ip) {
            const x86::Decoded d = decodeAt(offset);
            earlier.push_back(row(offset, d));
            offset = static_cast<std::uint16_t>(offset + std::max<int>(d.length, 1));
        }
        if (offset == ip) {
            const auto keep =
                std::min<std::size_t>(earlier.size(), static_cast<std::size_t>(before));
            rows.assign(earlier.end() - static_cast<std::ptrdiff_t>(keep), earlier.end());
            break;
        }
    }
    std::uint16_t offset = ip;
    for (int i = 0; i <= after; ++i) {
        const x86::Decoded d = decodeAt(offset);
        rows.push_back(row(offset, d));
        offset = static_cast<std::uint16_t>(offset + std::max<int>(d.length, 1));
    }
    return rows;
}

debugsession::Placement DebugController::addWatch(const std::string& name) {
    const std::string wanted = upper(trimmed(name));
    for (const VariableRow& variable : m_variables)
        if (upper(variable.name) == wanted) {
            const std::uint32_t size =
                std::min(variable.size * variable.count, debugsession::DebugSession::kMaxWatchSize);
            debugsession::Placement placement =
                m_session.add_watch(variable.address, size, variable.name);
            if (placement.id == 0)
                placement.message = "无法监视 " + variable.name + "（" + placement.message + "）。";
            return placement;
        }
    if (wanted.empty())
        return {0, "请输入要监视的变量名。"};
    return {0, m_variables.empty() ? "程序没有调试信息，不能按名称监视变量“" + trimmed(name) + "”。"
                                   : "没有名为“" + trimmed(name) + "”的变量，无法监视。"};
}

void DebugController::clearWatches() {
    while (!m_session.watches().empty())
        m_session.remove_watch(m_session.watches().front().id);
}

// ---- The console ----------------------------------------------------------------------------

std::string DebugController::console(const std::string& line) {
    m_consoleOut.str({});
    m_consoleOut.clear();
    noteRegisters();
    m_console.execute(line);
    // The command may have run or changed the machine outside the session.
    m_session.machine_changed();
    return m_consoleOut.str();
}

} // namespace velkor
