// The text dump of a small module written by ModuleBuilder: one golden text that shows every
// record kind with its indices resolved to names.
#include "omf/builder.h"
#include "omf/debug_records.h"
#include "omf/dump.h"

#include <gtest/gtest.h>

using namespace velkor::omf;

TEST(Dump, SmallModuleReadsAsText) {
    ModuleBuilder m("hello.asm");
    const unsigned data = m.segment("DATA", "DATA", Align::Para, Combine::Public, 3);
    const unsigned code = m.segment("CODE", "CODE", Align::Byte, Combine::Public, 5);
    const unsigned dgroup = m.group("DGROUP", {data});
    const unsigned print = m.external("PRINT");
    m.public_symbol("MAIN", code, 0);
    m.data(data, 0, std::vector<uint8_t>{'h', 'i', '$'});
    m.data(code, 0, std::vector<uint8_t>{0xB8, 0, 0, 0xE8, 0},
           {Fixup::group_base(1, dgroup), Fixup::near_call(3, print)});
    m.start(code, 0);
    const std::vector<uint8_t> obj = m.finish();
    EXPECT_EQ(dump(std::span<const uint8_t>(obj)),
              "0000 THEADR \"hello.asm\"\n"
              "000E LNAMES #1 \"DATA\" #2 \"CODE\" #3 \"DGROUP\"\n"
              "0023 SEGDEF #1 name=#1 DATA class=#1 DATA align=para combine=public length=0003\n"
              "002D SEGDEF #2 name=#2 CODE class=#2 CODE align=byte combine=public length=0005\n"
              "0037 GRPDEF #1 name=#3 DGROUP segs: #1 DATA\n"
              "003E EXTDEF #1 PRINT\n"
              "0049 PUBDEF grp=#0 seg=#2 CODE MAIN=0000\n"
              "0057 LEDATA seg=#1 DATA offset=0000 size=3\n"
              "    0000: 68 69 24\n"
              "0061 LEDATA seg=#2 CODE offset=0000 size=5\n"
              "    0000: B8 00 00 E8 00\n"
              "006D FIXUPP\n"
              "    at 0001 base seg-relative frame=F5 target target=T1 grp #1 DGROUP disp=0000\n"
              "    at 0003 offset self-relative frame=F5 target target=T2 ext #1 PRINT disp=0000\n"
              "007D MODEND main start frame=F5 target target=T0 seg #2 CODE disp=0000\n");
}

// The debug records read as lines and places; a comment of their class that is not one stays
// raw bytes.
TEST(Dump, DebugRecordsReadAsLinesAndPlaces) {
    ModuleBuilder m("t.asm");
    const unsigned code = m.segment("CODE", "CODE", Align::Para, Combine::Public, 6);
    std::vector<uint8_t> records;
    write_line_numbers(records, code, std::vector<LineNumber>{{12, 0}, {13, 3}, {0, 5}});
    write_debug_symbols(records, std::vector<DebugSymbolEntry>{{1, code, 0, "far", 6, 1, "MAIN"}});
    for (const Record& r : read_records(records)) {
        RecordWriter w(r.type);
        w.bytes(r.body);
        m.raw(w);
    }
    RecordWriter foreign(COMENT);
    foreign.bytes(std::vector<uint8_t>{0x80, COMENT_DEBUG_SYMBOLS, 'x'});
    m.raw(foreign);
    const std::vector<uint8_t> obj = m.finish();
    const std::string text = dump(std::span<const uint8_t>(obj));
    EXPECT_NE(text.find(" LINNUM seg=#1 CODE 12@0000 13@0003 end@0005\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find(" COMENT debug symbols\n    proc MAIN at #1 CODE:0000 far size=6 "
                        "count=1\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(" COMENT flags=80 class=C6 \"x\"\n"), std::string::npos) << text;
}

TEST(Dump, MalformedRecordEndsWithError) {
    ModuleBuilder m("x");
    RecordWriter bad(GRPDEF);
    bad.index(1);
    bad.byte(0xFE);
    m.raw(bad);
    const std::vector<uint8_t> obj = m.finish();
    const std::string text = dump(std::span<const uint8_t>(obj));
    EXPECT_NE(text.find("error: GRPDEF record at offset 0x"), std::string::npos) << text;
}

TEST(Dump, FramingErrorAfterGoodRecords) {
    ModuleBuilder m("x");
    std::vector<uint8_t> obj = m.finish();
    obj.back() ^= 1;
    EXPECT_EQ(dump(std::span<const uint8_t>(obj)),
              "0000 THEADR \"x\"\n"
              "error: MODEND record at offset 0x6: checksum mismatch (bytes sum to 0x1 instead "
              "of 0)\n");
}
