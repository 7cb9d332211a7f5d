// Splitting a source text into lines.
#include "mk/line_source.h"

#include <algorithm>
#include <array>
#include <fstream>

namespace velkor::mk {

TextSource::TextSource(std::string file_name, std::string text)
    : file_name_(std::move(file_name)), text_(std::move(text)) {
    std::string_view all = text_;
    if (auto eof = all.find('\x1A'); eof != std::string_view::npos)
        all = all.substr(0, eof);
    // Reserved from the size rather than counted, so that the text is searched only once: most
    // sources average more than 16 bytes a line, and a text of shorter lines grows the vector.
    lines_.reserve(all.size() / 16 + 1);
    // A line ends at CR, LF or CR LF, each found with find (memchr) rather than a byte at a
    // time. The next of each is remembered, so that a text without one of them is not searched
    // to its end again at every line.
    std::size_t next_cr = all.find('\r');
    std::size_t next_lf = all.find('\n');
    std::size_t start = 0;
    for (;;) {
        std::size_t end = std::min(next_cr, next_lf);
        if (end == std::string_view::npos)
            break;
        lines_.push_back(all.substr(start, end - start));
        if (all[end] == '\r' && end + 1 < all.size() && all[end + 1] == '\n')
            ++end;
        start = end + 1;
        if (next_cr != std::string_view::npos && next_cr < start)
            next_cr = all.find('\r', start);
        if (next_lf != std::string_view::npos && next_lf < start)
            next_lf = all.find('\n', start);
    }
    if (start < all.size())
        lines_.push_back(all.substr(start));
}

bool TextSource::next(SourceLine& line) {
    if (next_line_ >= lines_.size())
        return false;
    line.text = lines_[next_line_];
    line.number = static_cast<int>(next_line_) + 1;
    ++next_line_;
    return true;
}

void SourceStack::push(std::unique_ptr<LineSource> source, int report_line) {
    pushed_.push_back(Pushed{std::move(source), report_line});
}

bool SourceStack::next(SourceLine& line) {
    if (!pushed_.empty() && next_pushed(line))
        return true;
    if (!base_.next(line))
        return false;
    base_line_ = line.number;
    return true;
}

bool SourceStack::next_pushed(SourceLine& line) {
    while (!pushed_.empty()) {
        if (pushed_.back().source->next(line)) {
            if (pushed_.back().report_line != 0)
                line.number = pushed_.back().report_line;
            return true;
        }
        pushed_.pop_back();
    }
    return false;
}

namespace {
const std::string kBaseName; // numbering_file() of the base source
} // namespace

const std::string& SourceStack::numbering_file() const {
    for (auto it = pushed_.rbegin(); it != pushed_.rend(); ++it)
        if (it->report_line == 0)
            return it->source->file_name();
    return kBaseName;
}

int SourceStack::expansion_level() const {
    int level = 0;
    for (auto it = pushed_.rbegin(); it != pushed_.rend() && it->report_line != 0; ++it)
        ++level;
    return level;
}

int SourceStack::include_level() const {
    return static_cast<int>(std::count_if(pushed_.begin(), pushed_.end(),
                                          [](const Pushed& p) { return p.report_line == 0; }));
}

void SourceStack::rewind() {
    pushed_.clear();
    base_.rewind();
    base_line_ = 0;
}

SourceRead read_source_file(const std::filesystem::path& path, std::string& text) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (status.type() == fs::file_type::not_found)
        return SourceRead::Missing;
    if (ec)
        return SourceRead::Unreadable;
    if (fs::is_directory(status))
        return SourceRead::NotAFile;
    std::uintmax_t expected_size = 0;
    if (fs::is_regular_file(status)) {
        const std::uintmax_t size = fs::file_size(path, ec);
        if (!ec && size > kMaxSourceBytes)
            return SourceRead::TooLarge;
        if (!ec)
            expected_size = size;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return SourceRead::Unreadable;
    text.clear();
    text.reserve(static_cast<std::size_t>(expected_size)); // one allocation, no copies as it grows
    std::array<char, 65536> buffer;
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto n = static_cast<std::size_t>(in.gcount());
        if (text.size() + n > kMaxSourceBytes) {
            text.clear();
            return SourceRead::TooLarge;
        }
        text.append(buffer.data(), n);
    }
    return in.bad() ? SourceRead::Unreadable : SourceRead::Ok;
}

} // namespace velkor::mk
