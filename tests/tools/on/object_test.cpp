// parse_object: what a module turns into, and the errors for malformed or unsupported records,
// each naming the record and its offset.
#include "omf/builder.h"
#include "omf/debug_records.h"
#include "on/linker.h"
#include "on/object.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace velkor::omf;
using namespace velkor::on;

namespace {
using Bytes = std::vector<uint8_t>;

std::string parse_error(const Bytes& obj) {
    try {
        parse_object(obj, "t.obj");
    } catch (const Error& e) {
        return e.what();
    }
    return "no error";
}

// THEADR, then the given records, then MODEND.
Bytes module_with(std::initializer_list<RecordWriter> records) {
    Bytes out;
    RecordWriter h(THEADR);
    h.name("t");
    h.finish_into(out);
    for (const RecordWriter& r : records)
        r.finish_into(out);
    RecordWriter e(MODEND);
    e.byte(0);
    e.finish_into(out);
    return out;
}

RecordWriter lnames(std::initializer_list<const char*> names) {
    RecordWriter w(LNAMES);
    for (const char* n : names)
        w.name(n);
    return w;
}

RecordWriter segdef(uint8_t acbp_byte, uint16_t length, unsigned name, unsigned cls) {
    RecordWriter w(SEGDEF);
    w.byte(acbp_byte);
    w.word(length);
    w.index(name);
    w.index(cls);
    w.index(0);
    return w;
}
} // namespace

TEST(ParseObject, ModuleContents) {
    ModuleBuilder m("prog.asm");
    const unsigned d = m.segment("DATA", "DATA", Align::Word, Combine::Public, 4);
    const unsigned c = m.segment("CODE", "CODE", Align::Para, Combine::Public, 3);
    const unsigned g = m.group("DGROUP", {d});
    const unsigned x = m.external("X");
    m.public_symbol("V", d, 2, g);
    m.absolute_symbol("ABS", 0xB800, 0x10);
    m.data(d, 0, Bytes{1, 2, 3, 4});
    m.data(c, 0, Bytes{0xE8, 0, 0}, {Fixup::near_call(1, x)});
    m.start(c, 0);
    const Bytes obj = m.finish();
    const Module mod = parse_object(obj, "prog.obj");
    EXPECT_EQ(mod.name, "prog.asm");
    ASSERT_EQ(mod.segments.size(), 2u);
    EXPECT_EQ(mod.segments[0].name, "DATA");
    EXPECT_EQ(mod.segments[0].align, 2);
    EXPECT_EQ(mod.segments[0].combine, 2);
    EXPECT_EQ(mod.segments[1].length, 3u);
    ASSERT_EQ(mod.groups.size(), 1u);
    EXPECT_EQ(mod.groups[0].segments, std::vector<unsigned>{0});
    ASSERT_EQ(mod.publics.size(), 2u);
    EXPECT_EQ(mod.publics[0].segment, 0);
    EXPECT_EQ(mod.publics[0].group, 0);
    EXPECT_EQ(mod.publics[1].segment, -1);
    EXPECT_EQ(mod.publics[1].frame, 0xB800);
    ASSERT_EQ(mod.fixups.size(), 1u);
    EXPECT_EQ(mod.fixups[0].segment, 1u);
    EXPECT_EQ(mod.fixups[0].offset, 1u);
    EXPECT_TRUE(mod.fixups[0].self_relative);
    EXPECT_EQ(mod.fixups[0].ref.target_method, 2);
    EXPECT_EQ(mod.fixups[0].ref.target_index, 0u);
    ASSERT_TRUE(mod.start);
    EXPECT_EQ(mod.start->target_index, 1u);
}

TEST(ParseObject, BigSegmentIs64K) {
    const Bytes obj = module_with({lnames({"S", "C"}), segdef(0x62 | 0x08, 0, 1, 2)});
    EXPECT_EQ(parse_object(obj, "t.obj").segments[0].length, 0x10000u);
}

struct BadCase {
    const char* name;
    Bytes object;
    const char* message;
};

class ParseObjectErrors : public ::testing::TestWithParam<BadCase> {};

TEST_P(ParseObjectErrors, NameRecordAndOffset) {
    EXPECT_EQ(parse_error(GetParam().object), GetParam().message);
}

static RecordWriter raw(uint8_t type, Bytes body) {
    RecordWriter w(type);
    w.bytes(body);
    return w;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseObjectErrors,
    ::testing::Values(
        BadCase{"Empty", {}, "the file is empty, not an object module"},
        BadCase{"NotAnObject", Bytes{'M', 'Z', 0, 0},
                "record 0x4D at offset 0x0: record length 90 runs past the end of the file (1 "
                "bytes left)"},
        BadCase{"NoModend",
                [] {
                    Bytes b;
                    RecordWriter h(THEADR);
                    h.name("t");
                    h.finish_into(b);
                    return b;
                }(),
                "the module ends without a MODEND record at offset 0x6"},
        BadCase{"SegdefNameNotInLnames", module_with({lnames({"A"}), segdef(0x68, 4, 2, 1)}),
                "SEGDEF record at offset 0xC: segment name index 2 is not defined by LNAMES at "
                "offset 0x12"},
        BadCase{"Use32Segment", module_with({lnames({"A"}), segdef(0x69, 4, 1, 1)}),
                "SEGDEF record at offset 0xC: 32-bit (USE32) segments are not supported at "
                "offset 0xF"},
        BadCase{"LedataForUndefinedSegment", module_with({raw(LEDATA, {3, 0, 0, 0x90})}),
                "LEDATA record at offset 0x6: segment index 3 is not defined (0 so far) at "
                "offset 0x9"},
        BadCase{"LedataBeyondSegmentEnd",
                module_with({lnames({"A"}), segdef(0x68, 2, 1, 1), raw(LEDATA, {1, 1, 0, 1, 2})}),
                "LEDATA record at offset 0x16: data at 0x1..0x3 lies beyond the end of segment A "
                "(length 0x2)"},
        BadCase{"FixupWithoutData",
                module_with({lnames({"A"}), segdef(0x68, 2, 1, 1),
                             raw(FIXUPP, {0xC4, 0x00, 0x54, 0x01})}),
                "FIXUPP record at offset 0x16: fixup without a preceding LEDATA or LIDATA record "
                "at offset 0x19"},
        BadCase{"FixupOutsideItsData",
                module_with({lnames({"A"}), segdef(0x68, 4, 1, 1), raw(LEDATA, {1, 0, 0, 1, 2}),
                             raw(FIXUPP, {0xC4, 0x01, 0x54, 0x01})}),
                "FIXUPP record at offset 0x1F: fixup at 0x1 lies outside the 2 bytes of its "
                "LEDATA record at offset 0x22"},
        BadCase{"FixupToUndefinedExternal",
                module_with({lnames({"A"}), segdef(0x68, 4, 1, 1), raw(LEDATA, {1, 0, 0, 1, 2}),
                             raw(FIXUPP, {0xC4, 0x00, 0x56, 0x01})}),
                "FIXUPP record at offset 0x1F: external index 1 is not defined (0 so far) at "
                "offset 0x22"},
        BadCase{"ThirtyTwoBitRecord", module_with({raw(LEDATA32, {1, 0, 0, 0, 0})}),
                "LEDATA32 record at offset 0x6: 32-bit records are not supported by this 16-bit "
                "linker"},
        BadCase{"CommunalVariables", module_with({raw(COMDEF, {1, 'X', 0, 0x62, 2})}),
                "COMDEF record at offset 0x6: this record type is not supported"},
        BadCase{"UnknownRecordType", module_with({raw(0x70, {})}),
                "record 0x70 at offset 0x6: unknown record type"},
        BadCase{"GroupComponentKind",
                module_with({lnames({"A"}), segdef(0x68, 4, 1, 1), raw(GRPDEF, {1, 0xFE, 1})}),
                "GRPDEF record at offset 0x16: group component kind other than a segment index "
                "(FF) at offset 0x1A"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The debug records (omf/debug_records.h): each THEADR after the first names the source of the
// line numbers that follow it; the debug-symbol comment is read with 0-based segments, and a
// comment of the same class that is not one (another tool's) is skipped.
TEST(ParseObject, LineNumbersBelongToTheSourceNamedBeforeThem) {
    auto header = [](const char* name) {
        RecordWriter w(THEADR);
        w.name(name);
        return w;
    };
    std::vector<uint8_t> lines;
    write_line_numbers(lines, 1, std::vector<LineNumber>{{3, 0}, {0, 2}});
    std::vector<uint8_t> more;
    write_line_numbers(more, 1, std::vector<LineNumber>{{12, 2}});
    std::vector<uint8_t> symbols;
    write_debug_symbols(symbols, std::vector<DebugSymbolEntry>{{2, 1, 2, "word", 2, 3, "TABLE"}});
    Bytes obj = module_with({lnames({"CODE"}), segdef(0x68, 8, 1, 1), header("io.inc"),
                             raw(LINNUM, Bytes(lines.begin() + 3, lines.end() - 1)),
                             header("t.asm"), raw(LINNUM, Bytes(more.begin() + 3, more.end() - 1)),
                             raw(COMENT, Bytes(symbols.begin() + 3, symbols.end() - 1)),
                             raw(COMENT, {0x80, COMENT_DEBUG_SYMBOLS, 1, 2})});
    const Module m = parse_object(obj, "t.obj");
    EXPECT_EQ(m.name, "t");
    EXPECT_EQ(m.source_files, (std::vector<std::string>{"io.inc", "t.asm"}));
    ASSERT_EQ(m.line_numbers.size(), 3u);
    const LineNumberDef& last = m.line_numbers[2];
    EXPECT_EQ(m.line_numbers[0].line, 3);
    EXPECT_EQ(m.line_numbers[1].line, 0);
    EXPECT_EQ(m.line_numbers[1].offset, 2u);
    EXPECT_EQ(last.file, 1u);
    EXPECT_EQ(last.line, 12);
    EXPECT_EQ(last.segment, 0u);
    EXPECT_EQ(m.debug_symbols, (std::vector<DebugSymbolEntry>{{2, 0, 2, "word", 2, 3, "TABLE"}}));
    EXPECT_TRUE(m.debug_problems.empty());
}

// Line numbers serve only the debugger: a LINNUM record that does not fit its module is left
// out with the reason (the linker warns), and the module still links.
TEST(ParseObject, LineNumbersThatDoNotFitAreLeftOutWithTheReason) {
    const struct {
        Bytes linnum;
        const char* reason;
    } cases[] = {
        {{0, 2, 1, 0, 0, 0},
         "LINNUM record at offset 0x16: segment index 2 is not defined (1 so far) at offset 0x1A"},
        {{0, 1, 7, 0, 5, 0},
         "LINNUM record at offset 0x16: line 7 at 0x5 lies beyond the end of segment A (length "
         "0x4)"},
        {{0, 1, 7, 0, 2},
         "LINNUM record at offset 0x16: word field runs past the end of the record at offset "
         "0x1D"},
    };
    for (const auto& c : cases) {
        const Module m = parse_object(
            module_with({lnames({"A"}), segdef(0x68, 4, 1, 1), raw(LINNUM, c.linnum)}), "t.obj");
        EXPECT_TRUE(m.line_numbers.empty());
        EXPECT_EQ(m.debug_problems, std::vector<std::string>{c.reason});
        Diagnostics diag;
        EXPECT_TRUE(link(std::vector<Module>{m}, LinkOptions{}, diag));
        const auto& lines = diag.lines();
        EXPECT_NE(std::find(lines.begin(), lines.end(),
                            std::string("on: warning: t.obj: line numbers left out: ") + c.reason),
                  lines.end());
    }
}
