// RecordWriter: field encodings, framing (type, length, checksum) and the limits it refuses.
#include "omf/record.h"

#include <gtest/gtest.h>

#include <numeric>
#include <stdexcept>

using namespace velkor::omf;

namespace {
using Bytes = std::vector<uint8_t>;

uint8_t byte_sum(const Bytes& b) {
    return static_cast<uint8_t>(std::accumulate(b.begin(), b.end(), 0u));
}
} // namespace

TEST(RecordWriter, EmptyRecordIsTypeLengthOneAndChecksum) {
    RecordWriter w(MODEND);
    w.byte(0x00);
    EXPECT_EQ(w.finish(), (Bytes{0x8A, 0x02, 0x00, 0x00, 0x74}));
}

TEST(RecordWriter, TheadrHoldsLengthPrefixedName) {
    RecordWriter w(THEADR);
    w.name("hello.asm");
    const Bytes r = w.finish();
    ASSERT_EQ(r.size(), 3u + 1 + 9 + 1);
    EXPECT_EQ(r[0], THEADR);
    EXPECT_EQ(r[1] | r[2] << 8, 11);
    EXPECT_EQ(r[3], 9);
    EXPECT_EQ(std::string(r.begin() + 4, r.begin() + 13), "hello.asm");
    EXPECT_EQ(byte_sum(r), 0);
}

TEST(RecordWriter, WordsAndDwordsAreLittleEndian) {
    RecordWriter w(LEDATA);
    w.word(0x1234);
    w.dword(0xA1B2C3D4);
    EXPECT_EQ(w.body(), (Bytes{0x34, 0x12, 0xD4, 0xC3, 0xB2, 0xA1}));
}

TEST(RecordWriter, IndexIsOneByteBelow128AndTwoFrom128) {
    RecordWriter w(EXTDEF);
    w.index(0);
    w.index(0x7F);
    w.index(0x80);
    w.index(0x1234);
    w.index(MAX_INDEX);
    EXPECT_EQ(w.body(), (Bytes{0x00, 0x7F, 0x80, 0x80, 0x92, 0x34, 0xFF, 0xFF}));
    EXPECT_THROW(w.index(MAX_INDEX + 1), std::invalid_argument);
}

TEST(RecordWriter, NameRefusesMoreThan255Characters) {
    RecordWriter w(LNAMES);
    w.name(std::string(255, 'A'));
    EXPECT_EQ(w.size(), 256u);
    EXPECT_THROW(w.name(std::string(256, 'A')), std::invalid_argument);
}

TEST(RecordWriter, ChecksumMakesEveryRecordSumToZero) {
    RecordWriter w(LEDATA);
    for (int i = 0; i < 300; ++i)
        w.byte(static_cast<uint8_t>(i * 7));
    const Bytes r = w.finish();
    EXPECT_EQ(r[1] | r[2] << 8, 301);
    EXPECT_EQ(byte_sum(r), 0);
}

TEST(RecordWriter, FinishIntoAppends) {
    Bytes out{0xEE};
    RecordWriter a(THEADR);
    a.name("A");
    a.finish_into(out);
    EXPECT_EQ(out.size(), 1u + 6);
    EXPECT_EQ(Bytes(out.begin() + 1, out.end()), a.finish());
}

TEST(RecordWriter, BodyLargerThanLengthFieldIsRefused) {
    RecordWriter w(LEDATA);
    w.bytes(Bytes(MAX_BODY, 0));
    EXPECT_NO_THROW(w.finish());
    w.byte(0);
    EXPECT_THROW(w.finish(), std::length_error);
}

TEST(RecordWriter, AcbpPacksAlignCombineBig) {
    EXPECT_EQ(acbp(Align::Para, Combine::Public), 0x68);
    EXPECT_EQ(acbp(Align::Para, Combine::Stack), 0x74);
    EXPECT_EQ(acbp(Align::Byte, Combine::Private, true), 0x22);
    EXPECT_EQ(acbp(Align::Absolute, Combine::Private), 0x00);
}

TEST(RecordWriter, RecordNames) {
    EXPECT_EQ(record_name(LEDATA), "LEDATA");
    EXPECT_EQ(record_name(FIXUPP32), "FIXUPP32");
    EXPECT_EQ(record_name(0x00), "");
}
