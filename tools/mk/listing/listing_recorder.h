// What the listing needs, gathered while a pass runs: one ListingLine per line read (also the
// lines of false IF blocks and COMMENT blocks), the values each line emitted with their
// relocation marks, the listing directives in effect, the procedures' sizes, and after the last
// pass the segment, group and symbol tables. The statement loop calls begin_line() for each line
// read and end_line() when the statement parser handled it; a line that never reached the
// parser (IF, INCLUDE, a COMMENT block) loses its offset at finish_line() or the next
// begin_line(). Without a listing wanted, nothing is kept.
#pragma once

#include "mk/assembler.h"
#include "mk/data_piece.h"
#include "mk/directives.h"
#include "mk/line_source.h"
#include "mk/model/symbol_model.h"
#include "mk/model/symbols.h"
#include "x86/encoder.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace velkor::mk {

class ListingRecorder {
public:
    // Where a line's statement places its bytes: a segment's offset, or a structure's.
    struct Place {
        int segment = -1;
        uint32_t offset = 0;
        bool in_structure = false;
    };

    explicit ListingRecorder(bool wanted) : wanted_(wanted) {}
    // A new pass: no lines, the listing directives back to their defaults. A pass that cannot
    // be the last is not recorded (its lines would be dropped).
    void reset(bool may_be_last_pass);
    // Whether the current line is being recorded (a listing is wanted and the line is open).
    bool line_open() const { return line_ != nullptr; }

    // A line read from source at number (file: its INCLUDE file, empty for the source itself),
    // its statement placed at place.
    void begin_line(const SourceLine& line, const std::string& file, const SourceStack& source,
                    const Place& place) {
        finish_line();
        unit_ = 1;
        fields_ = {};
        structure_shown_ = false;
        opens_segment_ = false;
        if (recording_)
            record_line(line, file, source, place);
    }
    // The statement parser handled the line; at opened, the segment a SEGMENT or .CODE line
    // opened continues.
    void end_line(const Place& opened) {
        // A line that opens a segment shows where that segment continues.
        if (line_ && opens_segment_ && opened.segment >= 0) {
            line_->segment = opened.segment;
            line_->offset = opened.offset;
        }
        line_ = nullptr;
    }
    void finish_line() {
        if (line_)
            without_offset(*line_);
        line_ = nullptr;
    }
    // A line skipped in a false IF block: hidden under .SFCOND.
    void false_block_line();

    // A directive's line: the listing controls (.LIST, .XLIST, .LALL, .SFCOND ...), lines that
    // place nothing (shown without offset), SEGMENT lines, TITLE and SUBTTL texts.
    void directive(const DirectiveInfo& info, std::string_view line_text) {
        if (recording_)
            record_directive(info, line_text);
    }
    // PAGE: a new page, a new section, or a page size (lines and width, 0 for not given).
    void page(PageControl control, int lines = 0, int width = 0);
    // ENDP: the procedure's size for the symbol table.
    void procedure_end(const Symbol& procedure, uint32_t length);
    void equate(const Symbol& s);

    // How the bytes emitted next group into values on the row: data of unit bytes, an
    // instruction's operand fields.
    void value_unit(int unit) { unit_ = unit; }
    void instruction_fields(const x86::Encoded& e) {
        if (!line_)
            return; // nothing recorded: the fields would go unread
        std::copy(e.fields.begin(), e.fields.end(), fields_.begin());
        fields_.back() = e.far_segment_field;
    }
    void no_instruction_fields() {
        if (line_)
            fields_ = {};
    }
    // A DUP's bytes go out after its brackets were listed: not shown again as values.
    void structure_shown(bool shown) { structure_shown_ = shown; }
    void bytes(std::span<const uint8_t> bytes, std::span<const PendingFixup> fixups) {
        if (line_)
            record_bytes(bytes, fixups);
    }
    void data_piece(const DataPiece& piece, int unit);

    std::vector<ListingLine> take_lines() { return std::move(lines_); }
    // The module's tables as the last pass left it, symbols by name.
    ListingTables tables(const SymbolModel& module) const;

private:
    static void without_offset(ListingLine& line) {
        line.segment = -1;
        line.in_structure = false;
    }
    void record_directive(const DirectiveInfo& info, std::string_view line_text);
    void record_line(const SourceLine& line, const std::string& file, const SourceStack& source,
                     const Place& place);
    void record_bytes(std::span<const uint8_t> bytes, std::span<const PendingFixup> fixups);
    // The directives' state (.LIST/.XLIST, .LFCOND/.SFCOND/.TFCOND, .LALL/.SALL/.XALL) and the
    // sizes of the procedures closed so far in the pass.
    struct Controls {
        bool on = true;
        bool false_blocks = true;
        MacroListing macros = MacroListing::CodeOnly;
        std::unordered_map<const Symbol*, uint32_t> procedure_lengths;
    };
    bool wanted_;
    bool recording_ = false; // wanted, and this pass may be the last
    std::vector<ListingLine> lines_;
    ListingLine* line_ = nullptr;
    Controls controls_;
    int unit_ = 1;
    std::array<x86::Field, 4> fields_{};
    bool structure_shown_ = false;
    bool opens_segment_ = false;
};

} // namespace velkor::mk
