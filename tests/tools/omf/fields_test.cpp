// FIXUPP decoding (explicit and thread fixups) and LIDATA expansion, including the malformed
// cases the linker must reject with a message.
#include "omf/builder.h"
#include "omf/fields.h"

#include <gtest/gtest.h>

using namespace velkor::omf;

namespace {
using Bytes = std::vector<uint8_t>;

Record only_record(const Bytes& data) {
    return read_records(data).at(0);
}
} // namespace

TEST(DecodeFixupp, ExplicitFixupFields) {
    RecordWriter w(FIXUPP);
    write_fixup(w, {0x123, Location::Pointer, false, Frame::Group, 2, Target::External, 3, 0x10});
    const Bytes data = w.finish();
    FixupThreads threads;
    const auto e = decode_fixupp(only_record(data), threads);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_FALSE(e[0].is_thread);
    EXPECT_EQ(e[0].data_offset, 0x123);
    EXPECT_EQ(e[0].location, Location::Pointer);
    EXPECT_TRUE(e[0].segment_relative);
    EXPECT_EQ(e[0].frame_method, 1);
    EXPECT_EQ(e[0].frame_index, 2u);
    EXPECT_EQ(e[0].target_method, 2);
    EXPECT_EQ(e[0].target_index, 3u);
    EXPECT_EQ(e[0].displacement, 0x10u);
}

TEST(DecodeFixupp, ThreadsCarryFrameAndTargetAcrossRecords) {
    RecordWriter t(FIXUPP);
    t.byte(0x40 | 1 << 2 | 2); // frame thread 2 = F1 group 1
    t.index(1);
    t.byte(0x00 | 0 << 2 | 3); // target thread 3 = T0 segment 4
    t.index(4);
    const Bytes d1 = t.finish();
    RecordWriter u(FIXUPP);
    u.byte(0xC4); // segment-relative offset at 0x005
    u.byte(0x05);
    u.byte(0x80 | 2 << 4 | 0x08 | 0x04 | 3); // F thread 2, T thread 3, no displacement
    const Bytes d2 = u.finish();
    FixupThreads threads;
    const auto a = decode_fixupp(only_record(d1), threads);
    ASSERT_EQ(a.size(), 2u);
    EXPECT_TRUE(a[0].is_thread && a[0].thread_is_frame);
    const auto b = decode_fixupp(only_record(d2), threads);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].frame_thread, 2);
    EXPECT_EQ(b[0].frame_method, 1);
    EXPECT_EQ(b[0].frame_index, 1u);
    EXPECT_EQ(b[0].target_thread, 3);
    EXPECT_EQ(b[0].target_method, 0);
    EXPECT_EQ(b[0].target_index, 4u);
    EXPECT_EQ(b[0].displacement, 0u);
}

TEST(DecodeFixupp, UndefinedThreadIsAnError) {
    RecordWriter u(FIXUPP);
    u.byte(0xC4);
    u.byte(0x00);
    u.byte(0x80 | 0x08 | 0x04);
    const Bytes data = u.finish();
    FixupThreads threads;
    try {
        decode_fixupp(only_record(data), threads);
        FAIL();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "FIXUPP record at offset 0x0: fixup uses frame thread 0, which "
                               "was never defined at offset 0x5");
    }
}

TEST(DecodeFixupp, UnknownLocationAndAbsoluteFrameAreErrors) {
    RecordWriter u(FIXUPP);
    u.byte(0x80 | 7 << 2);
    u.byte(0);
    u.byte(0x50);
    u.index(1);
    const Bytes d1 = u.finish();
    FixupThreads threads;
    EXPECT_THROW(decode_fixupp(only_record(d1), threads), Error);
    RecordWriter v(FIXUPP);
    v.byte(0xC4);
    v.byte(0);
    v.byte(0x30);
    const Bytes d2 = v.finish();
    EXPECT_THROW(decode_fixupp(only_record(d2), threads), Error);
}

TEST(ExpandLidata, NestedBlocksRepeat) {
    // 2 x { 3 x "ab", 1 x "C" }
    const Bytes blocks{2, 0, 2, 0, 3, 0, 0, 0, 2, 'a', 'b', 1, 0, 0, 0, 1, 'C'};
    RecordWriter w(LIDATA);
    w.index(1);
    w.word(0x10);
    w.bytes(blocks);
    const Bytes data = w.finish();
    const Lidata l = expand_lidata(only_record(data));
    EXPECT_EQ(l.segment_index, 1);
    EXPECT_EQ(l.offset, 0x10u);
    EXPECT_EQ(std::string(l.data.begin(), l.data.end()), "abababCabababC");
    // The "ab" content sits at body offset 3 + 9 and was copied six times.
    int copies_of_ab = 0;
    for (const auto& c : l.copies)
        copies_of_ab += c.body_pos == 3 + 9;
    EXPECT_EQ(copies_of_ab, 6);
}

TEST(ExpandLidata, ExpansionBeyondTheLimitIsAnError) {
    // 0xFFFF x { 0xFFFF x "x" }
    const Bytes blocks{0xFF, 0xFF, 1, 0, 0xFF, 0xFF, 0, 0, 1, 'x'};
    RecordWriter w(LIDATA);
    w.index(1);
    w.word(0);
    w.bytes(blocks);
    const Bytes data = w.finish();
    EXPECT_THROW(expand_lidata(only_record(data)), Error);
}

TEST(ExpandLidata, ZeroLengthContentRepeatedManyTimesIsCheap) {
    const Bytes blocks{0xFF, 0xFF, 1, 0, 0xFF, 0xFF, 1, 0, 0xFF, 0xFF, 0, 0, 0};
    RecordWriter w(LIDATA);
    w.index(1);
    w.word(0);
    w.bytes(blocks);
    const Bytes data = w.finish();
    EXPECT_TRUE(expand_lidata(only_record(data)).data.empty());
}

TEST(ExpandLidata, TruncatedBlockIsAnError) {
    RecordWriter w(LIDATA);
    w.index(1);
    w.word(0);
    w.bytes(Bytes{1, 0, 0, 0, 5, 'a'});
    const Bytes data = w.finish();
    EXPECT_THROW(expand_lidata(only_record(data)), Error);
}
