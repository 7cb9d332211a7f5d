// Linking small objects made with ModuleBuilder: segment combination and order, groups, each
// kind of fixup, the MZ header, and the errors and warnings a DOS linker gives.
#include "link_helpers.h"
#include "omf/builder.h"
#include "on/map.h"
#include "programs.h"

#include <gtest/gtest.h>

using namespace velkor::omf;
using namespace velkor::on;
using namespace velkor::on::testing;

namespace {

const OutSegment& segment_named(const Program& p, const std::string& name) {
    for (const auto& s : p.segments)
        if (s.name == name)
            return s;
    throw std::runtime_error("no segment " + name);
}

const OutPublic& public_named(const Program& p, const std::string& name) {
    for (const auto& s : p.publics)
        if (s.name == name)
            return s;
    throw std::runtime_error("no public " + name);
}

} // namespace

TEST(Link, HelloWorldHeaderAndImage) {
    const Linked l = link_objects({hello_object("Hi$")});
    ASSERT_TRUE(l.program) << l.messages();
    EXPECT_EQ(l.messages(), "");
    const Program& p = *l.program;
    // STACK 0..FF, DATA at 100h (3 bytes), CODE at 110h (17 bytes).
    EXPECT_EQ(segment_named(p, "DATA").start, 0x100u);
    EXPECT_EQ(segment_named(p, "CODE").start, 0x110u);
    EXPECT_EQ(p.image.size(), 0x121u);
    const Bytes exe = l.exe();
    const auto h = read_mz_header(exe);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->relocation_count, 1);
    EXPECT_EQ(h->header_paragraphs, 2); // 1Ch + 4 bytes, rounded up to a paragraph
    EXPECT_EQ(exe.size(), 0x20u + 0x121u);
    EXPECT_EQ(h->pages, 1);
    EXPECT_EQ(h->last_page_bytes, 0x141);
    EXPECT_EQ(h->min_alloc, 0);
    EXPECT_EQ(h->max_alloc, 0xFFFF);
    EXPECT_EQ(h->ss, 0x0000);
    EXPECT_EQ(h->sp, 0x0100);
    EXPECT_EQ(h->cs, 0x0011);
    EXPECT_EQ(h->ip, 0x0000);
    EXPECT_EQ(h->relocation_offset, 0x1C);
    const auto relocs = read_mz_relocations(exe);
    ASSERT_EQ(relocs.size(), 1u);
    EXPECT_EQ(relocs[0].segment, 0x11);
    EXPECT_EQ(relocs[0].offset, 0x0001);
    // mov ax, DATA gets paragraph 10h; mov dx, offset msg gets 0.
    EXPECT_EQ(word_at(exe, 0x20 + 0x111), 0x0010);
    EXPECT_EQ(word_at(exe, 0x20 + 0x116), 0x0000);
    EXPECT_EQ(std::string(exe.begin() + 0x120, exe.begin() + 0x123), "Hi$");
    // The words of the file sum to FFFF with the checksum in place.
    uint16_t sum = 0;
    for (std::size_t i = 0; i < exe.size(); i += 2)
        sum = static_cast<uint16_t>(sum + (exe[i] | (i + 1 < exe.size() ? exe[i + 1] << 8 : 0)));
    EXPECT_EQ(sum, 0xFFFF);
}

TEST(Link, PublicSegmentsConcatenateWithEachPartsAlignment) {
    ModuleBuilder a("a.asm");
    const unsigned ca = a.segment("CODE", "CODE", Align::Para, Combine::Public, 3);
    a.data(ca, 0, Bytes{1, 2, 3});
    a.segment("STACK", "STACK", Align::Para, Combine::Stack, 0x10);
    a.start(ca, 0);
    ModuleBuilder b("b.asm");
    const unsigned cb = b.segment("CODE", "CODE", Align::Word, Combine::Public, 2);
    b.public_symbol("B_START", cb, 0);
    b.data(cb, 0, Bytes{4, 5});
    const Linked l = link_objects({a.finish(), b.finish()});
    ASSERT_TRUE(l.program) << l.messages();
    const Program& p = *l.program;
    EXPECT_EQ(segment_named(p, "CODE").length, 6u);
    EXPECT_EQ(public_named(p, "B_START").offset, 4);
    EXPECT_EQ(Bytes(p.image.begin(), p.image.begin() + 6), (Bytes{1, 2, 3, 0, 4, 5}));
}

TEST(Link, CommonSegmentsOverlayAndTakeTheLargestSize) {
    ModuleBuilder a("a.asm");
    const unsigned sa = a.segment("SHARED", "DATA", Align::Para, Combine::Common, 4);
    a.data(sa, 0, Bytes{1, 1, 1, 1});
    a.segment("STACK", "STACK", Align::Para, Combine::Stack, 0x10);
    ModuleBuilder b("b.asm");
    const unsigned sb = b.segment("SHARED", "DATA", Align::Para, Combine::Common, 6);
    b.data(sb, 2, Bytes{2, 2});
    const Linked l = link_objects({a.finish(), b.finish()});
    ASSERT_TRUE(l.program) << l.messages();
    EXPECT_EQ(segment_named(*l.program, "SHARED").length, 6u);
    EXPECT_EQ(Bytes(l.program->image.begin(), l.program->image.begin() + 4), (Bytes{1, 1, 2, 2}));
}

TEST(Link, StackPartsConcatenateAndSetSsSp) {
    ModuleBuilder a("a.asm");
    const unsigned cs = a.segment("CODE", "CODE", Align::Para, Combine::Public, 1);
    a.data(cs, 0, Bytes{0xC3});
    a.segment("STACK", "STACK", Align::Para, Combine::Stack, 0x100);
    a.start(cs, 0);
    ModuleBuilder b("b.asm");
    b.segment("STACK", "STACK", Align::Word, Combine::Stack, 0x80);
    const Linked l = link_objects({a.finish(), b.finish()});
    ASSERT_TRUE(l.program) << l.messages();
    const Program& p = *l.program;
    EXPECT_EQ(p.ss, 0x0001); // CODE is 16 bytes at 0, the stack begins at 10h
    EXPECT_EQ(p.sp, 0x0180);
    // Only CODE's byte is stored; the stack is uninitialised space after it.
    EXPECT_EQ(p.image.size(), 1u);
    const auto h = read_mz_header(l.exe());
    EXPECT_EQ(h->min_alloc, (0x190 - 1 + 15) / 16);
}

TEST(Link, ClassesInOrderOfFirstAppearance) {
    ModuleBuilder a("a.asm");
    a.segment("C1", "CODE", Align::Para, Combine::Public, 1);
    a.segment("D1", "DATA", Align::Para, Combine::Public, 1);
    a.segment("C2", "CODE", Align::Para, Combine::Public, 1);
    a.segment("STACK", "STACK", Align::Para, Combine::Stack, 0x10);
    ModuleBuilder b("b.asm");
    b.segment("D2", "DATA", Align::Para, Combine::Public, 1);
    b.segment("C3", "CODE", Align::Para, Combine::Public, 1);
    const Linked l = link_objects({a.finish(), b.finish()});
    ASSERT_TRUE(l.program) << l.messages();
    std::string order;
    for (const auto& s : l.program->segments)
        order += s.name + " ";
    EXPECT_EQ(order, "C1 C2 C3 D1 D2 STACK ");
}

TEST(Link, PrivateSegmentsAreNotCombined) {
    ModuleBuilder a("a.asm");
    a.segment("X", "DATA", Align::Byte, Combine::Private, 3);
    a.segment("STACK", "STACK", Align::Para, Combine::Stack, 0x10);
    ModuleBuilder b("b.asm");
    b.segment("X", "DATA", Align::Byte, Combine::Private, 3);
    const Linked l = link_objects({a.finish(), b.finish()});
    ASSERT_TRUE(l.program) << l.messages();
    ASSERT_GE(l.program->segments.size(), 2u);
    EXPECT_EQ(l.program->segments[0].name, "X");
    EXPECT_EQ(l.program->segments[1].name, "X");
    EXPECT_EQ(l.program->segments[1].start, 3u);
}

TEST(Link, DosSegCommentOrdersCodeThenDgroupWithStackLast) {
    ModuleBuilder a("a.asm");
    RecordWriter dosseg(COMENT);
    dosseg.byte(0x80);
    dosseg.byte(0x9E);
    a.raw(dosseg);
    const unsigned st = a.segment("STACK", "STACK", Align::Para, Combine::Stack, 0x10);
    const unsigned bss = a.segment("_BSS", "BSS", Align::Word, Combine::Public, 2);
    const unsigned dat = a.segment("_DATA", "DATA", Align::Word, Combine::Public, 2);
    a.segment("_TEXT", "CODE", Align::Word, Combine::Public, 2);
    a.group("DGROUP", {st, bss, dat});
    const Linked l = link_objects({a.finish()});
    ASSERT_TRUE(l.program) << l.messages();
    std::string order;
    for (const auto& s : l.program->segments)
        order += s.name + " ";
    EXPECT_EQ(order, "_TEXT _DATA _BSS STACK ");
}

TEST(Link, DosSegPutsCodeClassFirstEvenInDgroup) {
    ModuleBuilder a("a.asm");
    RecordWriter dosseg(COMENT);
    dosseg.byte(0x80);
    dosseg.byte(0x9E);
    a.raw(dosseg);
    const unsigned dat = a.segment("_DATA", "DATA", Align::Word, Combine::Public, 2);
    a.segment("FAR_DATA", "FAR_DATA", Align::Para, Combine::Private, 2);
    const unsigned text = a.segment("_TEXT", "CODE", Align::Word, Combine::Public, 2);
    a.segment("STACK", "STACK", Align::Para, Combine::Stack, 0x10);
    a.group("DGROUP", {dat, text});
    const Linked l = link_objects({a.finish()});
    ASSERT_TRUE(l.program) << l.messages();
    std::string order;
    for (const auto& s : l.program->segments)
        order += s.name + " ";
    EXPECT_EQ(order, "_TEXT FAR_DATA STACK _DATA ");
}

TEST(Link, AtSegmentIsNotLoadedAndGivesAFixedFrame) {
    ModuleBuilder m("a.asm");
    const unsigned bios = m.segment("BIOS", "", Align::Absolute, Combine::Private, 0x100, 0x0040);
    m.public_symbol("TICKS", bios, 0x6C);
    const unsigned ticks = m.external("TICKS");
    // mov ax, seg TICKS ; mov bx, offset TICKS ; dd TICKS
    const Bytes code{0xB8, 0, 0, 0xBB, 0, 0, 0, 0, 0, 0};
    const unsigned cs = m.segment("CODE", "CODE", Align::Para, Combine::Public, 10);
    m.segment("STACK", "STACK", Align::Para, Combine::Stack, 0x10);
    m.data(cs, 0, code,
           {Fixup{1, Location::Base, false, Frame::Target, 0, Target::Segment, bios, 0},
            Fixup::offset_of_external(4, ticks), Fixup::far_pointer(6, ticks)});
    m.start(cs, 0);
    const Linked l = link_objects({m.finish()});
    ASSERT_TRUE(l.program) << l.messages();
    const Program& p = *l.program;
    EXPECT_TRUE(p.relocations.empty());
    EXPECT_EQ(word_at(p.image, 1), 0x0040);
    EXPECT_EQ(word_at(p.image, 4), 0x006C);
    EXPECT_EQ(word_at(p.image, 6), 0x006C);
    EXPECT_EQ(word_at(p.image, 8), 0x0040);
    EXPECT_EQ(segment_named(p, "CODE").start, 0u); // BIOS took no room
    EXPECT_TRUE(segment_named(p, "BIOS").absolute);
}

TEST(Link, GroupRelativeOffsets) {
    // DGROUP = DATA1 (5 bytes) + DATA2; var in DATA2 at offset 1.
    ModuleBuilder m("a.asm");
    const unsigned d1 = m.segment("DATA1", "DATA", Align::Byte, Combine::Public, 5);
    const unsigned d2 = m.segment("DATA2", "DATA", Align::Word, Combine::Public, 4);
    const unsigned g = m.group("DGROUP", {d1, d2});
    m.public_symbol("VAR", d2, 1, g);
    const unsigned var = m.external("VAR");
    const unsigned cs = m.segment("CODE", "CODE", Align::Para, Combine::Public, 12);
    m.segment("STACK", "STACK", Align::Para, Combine::Stack, 0x10);
    // mov ax, DGROUP ; mov bx, offset DGROUP:DATA2+1 ; mov cx, offset DATA2+1 ; mov dx, offset VAR
    const Bytes code{0xB8, 0, 0, 0xBB, 0, 0, 0xB9, 0, 0, 0xBA, 0, 0};
    m.data(cs, 0, code,
           {Fixup::group_base(1, g), Fixup::offset_in_group(4, g, d2, 1),
            Fixup::offset_in_segment(7, d2, 1),
            Fixup{10, Location::Offset, false, Frame::External, var, Target::External, var, 0}});
    m.start(cs, 0);
    const Linked l = link_objects({m.finish()});
    ASSERT_TRUE(l.program) << l.messages();
    const Program& p = *l.program;
    const std::size_t code_at = segment_named(p, "CODE").start;
    EXPECT_EQ(word_at(p.image, code_at + 1), 0x0000); // DGROUP's frame is DATA1's, paragraph 0
    EXPECT_EQ(word_at(p.image, code_at + 4), 0x0007); // DATA2 at 6 (word aligned), +1
    EXPECT_EQ(word_at(p.image, code_at + 7), 0x0007); // DATA2's own frame is also paragraph 0
    EXPECT_EQ(word_at(p.image, code_at + 10), 0x0007);
    EXPECT_EQ(public_named(p, "VAR").offset, 7);
    EXPECT_EQ(public_named(p, "VAR").frame, 0);
}

TEST(Link, GroupOffsetsDifferFromSegmentOffsetsWhenSegmentsArePara) {
    ModuleBuilder m("a.asm");
    const unsigned d1 = m.segment("DATA1", "DATA", Align::Para, Combine::Public, 0x25);
    const unsigned d2 = m.segment("DATA2", "DATA", Align::Para, Combine::Public, 4);
    const unsigned g = m.group("DGROUP", {d1, d2});
    const unsigned cs = m.segment("CODE", "CODE", Align::Para, Combine::Public, 6);
    m.segment("STACK", "STACK", Align::Para, Combine::Stack, 0x10);
    const Bytes code{0xBB, 0, 0, 0xB9, 0, 0};
    m.data(cs, 0, code, {Fixup::offset_in_group(1, g, d2, 2), Fixup::offset_in_segment(4, d2, 2)});
    m.start(cs, 0);
    const Linked l = link_objects({m.finish()});
    ASSERT_TRUE(l.program) << l.messages();
    const std::size_t code_at = segment_named(*l.program, "CODE").start;
    EXPECT_EQ(word_at(l.program->image, code_at + 1), 0x0032); // DATA2 at 30h in DGROUP, +2
    EXPECT_EQ(word_at(l.program->image, code_at + 4), 0x0002);
}

TEST(Link, TwoObjectsJoinedByPublicAndExtern) {
    const Linked l = link_objects({two_part_main(), two_part_print()});
    ASSERT_TRUE(l.program) << l.messages();
    const Program& p = *l.program;
    // STACK 0..1FF, DATA 200h, PDATA 210h, CODE 230h, PCODE (byte aligned) 254h.
    EXPECT_EQ(segment_named(p, "PDATA").start, 0x210u);
    EXPECT_EQ(segment_named(p, "CODE").start, 0x230u);
    EXPECT_EQ(segment_named(p, "PCODE").start, 0x254u);
    const std::size_t c = 0x230;
    EXPECT_EQ(word_at(p.image, c + 1), 0x0020);    // mov ax, DATA
    EXPECT_EQ(word_at(p.image, c + 9), 0x0004);    // call far PRINT: offset in PCODE's frame 25h
    EXPECT_EQ(word_at(p.image, c + 11), 0x0025);   // ... and its segment
    EXPECT_EQ(word_at(p.image, c + 0x0E), 0x0021); // mov ax, seg MSG2
    EXPECT_EQ(word_at(p.image, c + 0x13), 0x0000); // mov dx, offset MSG2
    EXPECT_EQ(word_at(p.image, c + 0x16), 0x0007); // call near: 1Fh - 18h
    ASSERT_EQ(p.relocations.size(), 3u);
    EXPECT_EQ(p.relocations[0].segment, 0x23);
    EXPECT_EQ(p.relocations[0].offset, 0x01);
    EXPECT_EQ(p.relocations[1].offset, 0x0B);
    EXPECT_EQ(p.relocations[2].offset, 0x0E);
    EXPECT_EQ(p.cs, 0x23);
    EXPECT_EQ(p.ip, 0);
    EXPECT_EQ(p.ss, 0);
    EXPECT_EQ(p.sp, 0x200);
}

TEST(Link, SelfRelativeCallAcrossModulesInOneSegment) {
    ModuleBuilder a("a.asm");
    const unsigned ca = a.segment("CODE", "CODE", Align::Byte, Combine::Public, 4);
    a.segment("STACK", "STACK", Align::Para, Combine::Stack, 0x10);
    const unsigned f = a.external("F");
    a.data(ca, 0, Bytes{0xE8, 0, 0, 0xC3}, {Fixup::near_call(1, f)});
    a.start(ca, 0);
    ModuleBuilder b("b.asm");
    const unsigned cb = b.segment("CODE", "CODE", Align::Byte, Combine::Public, 3);
    b.public_symbol("F", cb, 2);
    b.data(cb, 0, Bytes{0x90, 0x90, 0xC3});
    const Linked l = link_objects({a.finish(), b.finish()});
    ASSERT_TRUE(l.program) << l.messages();
    EXPECT_EQ(word_at(l.program->image, 1), 6 - 3); // F at 6, next instruction at 3
}

TEST(Link, ShortJumpOutOfRangeIsAnError) {
    ModuleBuilder a("a.asm");
    const unsigned ca = a.segment("CODE", "CODE", Align::Byte, Combine::Public, 0x200);
    a.segment("STACK", "STACK", Align::Para, Combine::Stack, 0x10);
    Bytes code(0x200, 0x90);
    code[0] = 0xEB; // jmp short CODE:1F0
    code[1] = 0x00;
    a.data(ca, 0, code,
           {Fixup{1, Location::LowByte, true, Frame::Target, 0, Target::Segment, ca, 0x1F0}});
    a.start(ca, 0);
    const Linked l = link_objects({a.finish()});
    EXPECT_FALSE(l.program);
    EXPECT_EQ(l.messages(), "on: error: short jump out of range at CODE:0001 in m1.obj: segment "
                            "CODE+1F0h is 494 bytes away\n");
}

TEST(Link, ShortJumpReachesExactlyMinus128ToPlus127) {
    struct Row {
        uint16_t jump_at;
        uint16_t target;
        int distance;
        bool fits;
    } rows[] = {
        {0x000, 0x081, 127, true},
        {0x000, 0x082, 128, false},
        {0x100, 0x082, -128, true},
        {0x100, 0x081, -129, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.distance);
        ModuleBuilder a("a.asm");
        const unsigned ca = a.segment("CODE", "CODE", Align::Byte, Combine::Public, 0x200);
        a.segment("STACK", "STACK", Align::Para, Combine::Stack, 0x10);
        Bytes code(0x200, 0x90);
        code[row.jump_at] = 0xEB;
        code[row.jump_at + 1u] = 0x00;
        a.data(ca, 0, code,
               {Fixup{static_cast<uint16_t>(row.jump_at + 1), Location::LowByte, true,
                      Frame::Target, 0, Target::Segment, ca, row.target}});
        a.start(ca, 0);
        const Linked l = link_objects({a.finish()});
        ASSERT_EQ(l.program.has_value(), row.fits) << l.messages();
        if (row.fits)
            EXPECT_EQ(static_cast<int8_t>(l.program->image.at(row.jump_at + 1u)), row.distance);
        else
            EXPECT_NE(l.messages().find("short jump out of range"), std::string::npos)
                << l.messages();
    }
}

TEST(Link, ByteFixupsTakeTheirHalfOfTheOffsetPlusTheStoredByte) {
    ModuleBuilder a("a.asm");
    const unsigned data = a.segment("DATA", "DATA", Align::Para, Combine::Public, 0x10);
    const unsigned ca = a.segment("CODE", "CODE", Align::Para, Combine::Public, 4);
    a.segment("STACK", "STACK", Align::Para, Combine::Stack, 0x10);
    // mov ah, HIGH (DATA:1234h) + 1 ; mov al, LOW (DATA:1234h) + 1: each byte holds its addend
    a.data(ca, 0, Bytes{0xB4, 0x01, 0xB0, 0x01},
           {Fixup{1, Location::HighByte, false, Frame::Target, 0, Target::Segment, data, 0x1234},
            Fixup{3, Location::LowByte, false, Frame::Target, 0, Target::Segment, data, 0x1234}});
    a.start(ca, 0);
    const Linked l = link_objects({a.finish()});
    ASSERT_TRUE(l.program) << l.messages();
    EXPECT_EQ(l.program->image.at(0x11), 0x13);
    EXPECT_EQ(l.program->image.at(0x13), 0x35);
}

TEST(Link, ThreadsInFixuppRecords) {
    ModuleBuilder m("a.asm");
    const unsigned data = m.segment("DATA", "DATA", Align::Para, Combine::Public, 0x30);
    const unsigned cs = m.segment("CODE", "CODE", Align::Para, Combine::Public, 6);
    m.segment("STACK", "STACK", Align::Para, Combine::Stack, 0x10);
    RecordWriter led(LEDATA);
    led.index(cs);
    led.word(0);
    led.bytes(Bytes{0xBB, 0x20, 0x00, 0xB8, 0, 0}); // mov bx, 20h[DATA] ; mov ax, DATA
    m.raw(led);
    RecordWriter fx(FIXUPP);
    fx.byte(0x40 | 0 << 2 | 1); // frame thread 1 = F0 segment DATA
    fx.index(data);
    fx.byte(0x00 | 0 << 2 | 2); // target thread 2 = T0 segment DATA
    fx.index(data);
    fx.byte(0xC4); // seg-relative offset at 1, frame thread 1, target thread 2, no displacement
    fx.byte(0x01);
    fx.byte(0x80 | 1 << 4 | 0x08 | 0x04 | 2);
    fx.byte(0xC8); // seg-relative base at 4, same threads
    fx.byte(0x04);
    fx.byte(0x80 | 1 << 4 | 0x08 | 0x04 | 2);
    m.raw(fx);
    m.start(cs, 0);
    const Linked l = link_objects({m.finish()});
    ASSERT_TRUE(l.program) << l.messages();
    EXPECT_EQ(word_at(l.program->image, 0x31), 0x0020); // the value in the location is added
    EXPECT_EQ(word_at(l.program->image, 0x34), 0x0000);
    ASSERT_EQ(l.program->relocations.size(), 1u);
    EXPECT_EQ(l.program->relocations[0].segment, 0x0003);
    EXPECT_EQ(l.program->relocations[0].offset, 0x0004);
}

TEST(Link, LidataDupTableIsExpandedWithFixupsInEveryCopy) {
    ModuleBuilder m("a.asm");
    const unsigned data = m.segment("DATA", "DATA", Align::Para, Combine::Public, 12);
    m.segment("STACK", "STACK", Align::Para, Combine::Stack, 0x10);
    // dw 3 dup (offset X, 7) where X is at DATA:0Ah
    const Bytes blocks{3, 0, 2, 0, 1, 0, 0, 0, 2, 0, 0, 1, 0, 0, 0, 2, 7, 0};
    m.lidata(data, 0, blocks, {Fixup::offset_in_segment(9, data, 0x0A)});
    const Linked l = link_objects({m.finish()});
    ASSERT_TRUE(l.program) << l.messages();
    EXPECT_EQ(Bytes(l.program->image.begin(), l.program->image.begin() + 12),
              (Bytes{0x0A, 0, 7, 0, 0x0A, 0, 7, 0, 0x0A, 0, 7, 0}));
}

TEST(Link, TrailingUninitialisedSpaceIsNotStored) {
    ModuleBuilder m("a.asm");
    const unsigned cs = m.segment("CODE", "CODE", Align::Para, Combine::Public, 2);
    const unsigned bss = m.segment("BUF", "BSS", Align::Para, Combine::Public, 0x1000);
    (void)bss;
    m.segment("STACK", "STACK", Align::Para, Combine::Stack, 0x100);
    m.data(cs, 0, Bytes{0xCD, 0x20});
    m.start(cs, 0);
    const Linked l = link_objects({m.finish()});
    ASSERT_TRUE(l.program) << l.messages();
    EXPECT_EQ(l.program->image.size(), 2u);
    EXPECT_EQ(l.program->memory_size, 0x10u + 0x1000 + 0x100);
    const Bytes exe = l.exe();
    EXPECT_EQ(exe.size(), 0x20u + 2);
    EXPECT_EQ(read_mz_header(exe)->min_alloc, (0x1110 - 2 + 15) / 16);
    EXPECT_EQ(read_mz_header(exe)->ss, 0x0101);
    EXPECT_EQ(read_mz_header(exe)->sp, 0x0100);
}

TEST(Link, NoStackSegmentWarns) {
    ModuleBuilder m("a.asm");
    const unsigned cs = m.segment("CODE", "CODE", Align::Para, Combine::Public, 2);
    m.data(cs, 0, Bytes{0xCD, 0x20});
    m.start(cs, 0);
    const Linked l = link_objects({m.finish()});
    ASSERT_TRUE(l.program);
    EXPECT_EQ(l.messages(), "on: warning: no stack segment\n");
    EXPECT_EQ(l.program->ss, 0);
    EXPECT_EQ(l.program->sp, 0);
}

TEST(Link, NoStartAddressWarns) {
    ModuleBuilder m("a.asm");
    const unsigned cs = m.segment("CODE", "CODE", Align::Para, Combine::Public, 2);
    m.segment("STACK", "STACK", Align::Para, Combine::Stack, 0x10);
    m.data(cs, 0, Bytes{0xCD, 0x20});
    const Linked l = link_objects({m.finish()});
    ASSERT_TRUE(l.program);
    EXPECT_EQ(l.messages(), "on: warning: no start address (END names no label in any module)\n");
}

TEST(Link, UnresolvedExternalsAreListedWithTheirFiles) {
    ModuleBuilder a("a.asm");
    const unsigned ca = a.segment("CODE", "CODE", Align::Para, Combine::Public, 3);
    const unsigned x = a.external("PRINTNUM");
    a.external("GETKEY");
    a.data(ca, 0, Bytes{0xE8, 0, 0}, {Fixup::near_call(1, x)});
    ModuleBuilder b("b.asm");
    b.segment("CODE", "CODE", Align::Para, Combine::Public, 0);
    b.external("PRINTNUM");
    const Linked l = link_objects({a.finish(), b.finish()});
    EXPECT_FALSE(l.program);
    EXPECT_EQ(l.messages(), "on: error: unresolved externals:\n"
                            "    PRINTNUM in m1.obj, m2.obj\n"
                            "    GETKEY in m1.obj\n");
}

TEST(Link, NamesMatchWhateverTheirCase) {
    ModuleBuilder caller("caller.asm");
    const unsigned code = caller.segment("Code", "CODE", Align::Para, Combine::Public, 3);
    const unsigned print = caller.external("PRINTIT");
    const uint8_t call[] = {0xE8, 0x00, 0x00};
    caller.data(code, 0, call, {Fixup::near_call(1, print)});
    caller.start(code, 0);
    ModuleBuilder callee("callee.asm");
    const unsigned code2 = callee.segment("CODE", "CODE", Align::Byte, Combine::Public, 1);
    callee.public_symbol("PrintIt", code2, 0);
    const uint8_t ret[] = {0xC3};
    callee.data(code2, 0, ret);

    const Linked l = link_objects({caller.finish(), callee.finish()});
    ASSERT_TRUE(l.program) << l.messages();
    // One CODE segment: the callee's RET follows the call directly, so the call's offset is 0.
    EXPECT_EQ(l.program->image.size(), 4u);
    EXPECT_EQ(word_at(l.program->image, 1), 0x0000);
}

TEST(Link, DuplicatePublicsAreListed) {
    auto module = [](const char* extra) {
        ModuleBuilder m("x.asm");
        const unsigned cs = m.segment("CODE", "CODE", Align::Para, Combine::Public, 1);
        m.public_symbol("MAIN", cs, 0);
        m.public_symbol(extra, cs, 0);
        return m.finish();
    };
    const Linked l = link_objects({module("A"), module("B"), module("A")});
    EXPECT_FALSE(l.program);
    EXPECT_EQ(l.messages(), "on: error: symbols defined more than once:\n"
                            "    MAIN in m1.obj, m2.obj, m3.obj\n"
                            "    A in m1.obj, m3.obj\n");
}

TEST(Link, OffsetOverflowNamesSymbolAndLocation) {
    ModuleBuilder a("a.asm");
    const unsigned big = a.segment("BIG", "DATA", Align::Para, Combine::Public, 0xFFF0);
    const unsigned far_data = a.segment("FAR", "DATA", Align::Para, Combine::Public, 0x40);
    a.public_symbol("FARVAR", far_data, 0x20);
    const unsigned v = a.external("FARVAR");
    const unsigned cs = a.segment("CODE", "CODE", Align::Para, Combine::Public, 3);
    a.segment("STACK", "STACK", Align::Para, Combine::Stack, 0x10);
    // mov bx, offset BIG:FARVAR -- FARVAR is 10010h bytes past BIG's start
    a.data(cs, 0, Bytes{0xBB, 0, 0},
           {Fixup{1, Location::Offset, false, Frame::Segment, big, Target::External, v, 0}});
    a.start(cs, 0);
    const Linked l = link_objects({a.finish()});
    EXPECT_FALSE(l.program);
    EXPECT_EQ(l.messages(), "on: error: fixup overflow at CODE:0001 in m1.obj: FARVAR lies "
                            "10010h bytes from the start of segment BIG\n");
}

TEST(Link, GroupLargerThan64KIsAnError) {
    ModuleBuilder a("a.asm");
    const unsigned d1 = a.segment("D1", "DATA", Align::Para, Combine::Public, 0xF000);
    const unsigned d2 = a.segment("D2", "DATA", Align::Para, Combine::Public, 0x2000);
    a.group("DGROUP", {d1, d2});
    const Linked l = link_objects({a.finish()});
    EXPECT_FALSE(l.program);
    EXPECT_EQ(l.messages(), "on: error: group DGROUP is larger than 64K: segment D2 ends 11000h "
                            "bytes from the group's start\n");
}

TEST(Link, CommonAndPublicOfOneNameConflict) {
    ModuleBuilder a("a.asm");
    a.segment("S", "DATA", Align::Para, Combine::Common, 2);
    ModuleBuilder b("b.asm");
    b.segment("S", "DATA", Align::Para, Combine::Public, 2);
    const Linked l = link_objects({a.finish(), b.finish()});
    EXPECT_FALSE(l.program);
    EXPECT_EQ(l.messages(),
              "on: error: segment S (class DATA) is COMMON in m1.obj but PUBLIC in m2.obj\n");
}

TEST(Link, SecondStartAddressIsIgnoredWithAWarning) {
    const Linked l = link_objects({hello_object(), hello_object()});
    // Two hello modules also duplicate START.
    EXPECT_FALSE(l.program);
    ModuleBuilder m("b.asm");
    const unsigned cs = m.segment("CODE2", "CODE", Align::Para, Combine::Public, 1);
    m.data(cs, 0, Bytes{0xC3});
    m.start(cs, 0);
    const Linked k = link_objects({hello_object(), m.finish()});
    ASSERT_TRUE(k.program);
    EXPECT_EQ(k.messages(),
              "on: warning: start address in m2.obj ignored: m1.obj already gives one\n");
    EXPECT_EQ(k.program->cs, 0x11);
}

TEST(Link, ComImageFromOrg100Program) {
    ModuleBuilder m("c.asm");
    // CODE: org 100h ; start: mov dx, offset msg ; mov ah, 9 ; int 21h ; ret ; msg db 'ok$'
    const Bytes code{0xBA, 0x00, 0x00, 0xB4, 0x09, 0xCD, 0x21, 0xC3, 'o', 'k', '$'};
    const unsigned cs = m.segment("CODE", "CODE", Align::Para, Combine::Public, 0x100 + 11);
    m.data(cs, 0x100, code, {Fixup::offset_in_segment(1, cs, 0x108)});
    m.start(cs, 0x100);
    const Linked l = link_objects({m.finish()}, true);
    ASSERT_TRUE(l.program) << l.messages();
    EXPECT_EQ(l.messages(), "");
    Diagnostics d;
    const auto com = write_com(*l.program, d);
    ASSERT_TRUE(com);
    EXPECT_EQ(com->size(), 11u);
    EXPECT_EQ(word_at(*com, 1), 0x0108);
}

TEST(Link, ComRefusedWithReasons) {
    const Linked l = link_objects({hello_object()}, true);
    ASSERT_TRUE(l.program);
    Diagnostics d;
    EXPECT_FALSE(write_com(*l.program, d));
    std::string text;
    for (const auto& s : d.lines())
        text += s + "\n";
    EXPECT_EQ(text, "on: error: cannot make a .COM file: the start address is 0011:0000, not "
                    "0000:0100 (ORG 100h before the first instruction)\n"
                    "on: error: cannot make a .COM file: the program has 1 segment fixup(s), "
                    "which only an .EXE can have:\n"
                    "    CODE:0001 in m1.obj\n");
}

TEST(Link, MapListsSegmentsGroupsPublicsAndEntry) {
    const Linked l = link_objects({two_part_main(), two_part_print()});
    ASSERT_TRUE(l.program);
    EXPECT_EQ(write_map(*l.program), "\r\n"
                                     " Start  Stop   Length Name                   Class\r\n"
                                     " 00000H 001FFH 00200H STACK                  STACK\r\n"
                                     " 00200H 0020CH 0000DH DATA                   DATA\r\n"
                                     " 00210H 0022DH 0001EH PDATA                  DATA\r\n"
                                     " 00230H 00253H 00024H CODE                   CODE\r\n"
                                     " 00254H 00258H 00005H PCODE                  CODE\r\n"
                                     "\r\n"
                                     "  Address         Publics by Name\r\n"
                                     "\r\n"
                                     " 0021:0000      MSG2\r\n"
                                     " 0025:0004      PRINT\r\n"
                                     "\r\n"
                                     "  Address         Publics by Value\r\n"
                                     "\r\n"
                                     " 0021:0000      MSG2\r\n"
                                     " 0025:0004      PRINT\r\n"
                                     "\r\n"
                                     "Program entry point at 0023:0000\r\n");
}

TEST(Link, ProgramBeyondOneMegabyteIsAnError) {
    ModuleBuilder a("a.asm");
    for (int i = 0; i < 17; ++i)
        a.segment("S" + std::to_string(i), "DATA", Align::Para, Combine::Public, 0x10000);
    const Linked l = link_objects({a.finish()});
    EXPECT_FALSE(l.program);
    EXPECT_EQ(l.messages(), "on: error: the program needs 1114112 bytes, more than the 1 MB that "
                            "DOS can address\n");
}
