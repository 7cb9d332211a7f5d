// Where source lines come from. The assembler pulls lines from a LineSource; a file source
// splits a file's bytes at CR, LF or CR LF (and stops at a DOS end-of-file mark, Ctrl-Z).
// Macro expansion and INCLUDE can later push their own sources that feed the same loop.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velkor::mk {

struct SourceLine {
    std::string_view text;
    int number = 0; // 1-based line number in its file
};

class LineSource {
public:
    virtual ~LineSource() = default;
    // The next line, or false at the end.
    virtual bool next(SourceLine& line) = 0;
    // Start again from the first line (each pass reads the source anew).
    virtual void rewind() = 0;
    virtual const std::string& file_name() const = 0;
};

// The file being assembled plus the sources pushed on top of it (macro expansions, INCLUDE
// files). next() reads the newest pushed source until it ends, then the one below. Lines of a
// pushed source carry the number of the line that pushed it, where messages point.
class SourceStack {
public:
    explicit SourceStack(LineSource& base) : base_(base) {}
    // report_line 0: the source's lines keep their own numbers (an INCLUDE file).
    void push(std::unique_ptr<LineSource> source, int report_line);
    bool next(SourceLine& line);
    // Back to the base source's first line, dropping pushed sources (a new pass).
    void rewind();
    std::size_t depth() const { return pushed_.size(); }
    // Macro expansions pushed above the innermost file: 0 while a file's own lines are read.
    int expansion_level() const;
    // INCLUDE files open above the base source.
    int include_level() const;
    // The innermost source numbering its own lines: its name, empty for the base source.
    const std::string& numbering_file() const;
    // The base source's line being read or the one that pushed the current source.
    int base_line() const { return base_line_; }

private:
    struct Pushed {
        std::unique_ptr<LineSource> source;
        int report_line;
    };
    // The next line of the pushed sources, dropping those that have ended; false when none is left.
    bool next_pushed(SourceLine& line);
    LineSource& base_;
    std::vector<Pushed> pushed_;
    int base_line_ = 0;
};

// A whole file held in memory.
class TextSource : public LineSource {
public:
    TextSource(std::string file_name, std::string text);
    bool next(SourceLine& line) override;
    void rewind() override { next_line_ = 0; }
    const std::string& file_name() const override { return file_name_; }
    std::size_t line_count() const { return lines_.size(); }

private:
    std::string file_name_;
    std::string text_;
    std::vector<std::string_view> lines_;
    std::size_t next_line_ = 0;
};

// The largest source file (the program or an INCLUDE file) mk reads: far beyond any DOS-era
// source, small enough that a stray device or giant file is refused before it fills memory.
constexpr std::uintmax_t kMaxSourceBytes = std::uintmax_t{16} << 20;

enum class SourceRead : uint8_t { Ok, Missing, NotAFile, Unreadable, TooLarge };

// Reads a whole source file into text, checking its size before reading it and never reading
// more than kMaxSourceBytes + 1 bytes (a device may report size 0 and never end).
SourceRead read_source_file(const std::filesystem::path& path, std::string& text);

} // namespace velkor::mk
