// read_records and FieldReader: framing checks, field decoding, and errors naming the record
// and the offset.
#include "omf/reader.h"

#include <gtest/gtest.h>

using namespace velkor::omf;

namespace {
using Bytes = std::vector<uint8_t>;

Bytes two_records() {
    Bytes out;
    RecordWriter a(THEADR);
    a.name("t.asm");
    a.finish_into(out);
    RecordWriter b(MODEND);
    b.byte(0);
    b.finish_into(out);
    return out;
}

std::string error_of(const Bytes& data) {
    try {
        read_records(data);
    } catch (const Error& e) {
        return e.what();
    }
    return "no error";
}
} // namespace

TEST(ReadRecords, SplitsRecordsWithOffsetsAndBodies) {
    const Bytes data = two_records();
    const auto recs = read_records(data);
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[0].type, THEADR);
    EXPECT_EQ(recs[0].offset, 0u);
    EXPECT_EQ(recs[0].body.size(), 6u);
    EXPECT_EQ(recs[1].type, MODEND);
    EXPECT_EQ(recs[1].offset, 10u);
}

TEST(ReadRecords, StopsAfterModendIgnoringPadding) {
    Bytes data = two_records();
    data.insert(data.end(), {0, 0, 0, 0, 0});
    EXPECT_EQ(read_records(data).size(), 2u);
}

TEST(ReadRecords, BadChecksumNamesRecordAndOffset) {
    Bytes data = two_records();
    data[5] ^= 0x20; // a character of the THEADR name
    EXPECT_EQ(error_of(data),
              "THEADR record at offset 0x0: checksum mismatch (bytes sum to 0xE0 instead of 0)");
}

TEST(ReadRecords, ZeroChecksumMeansNotComputed) {
    Bytes data = two_records();
    data[9] = 0;
    EXPECT_NO_THROW(read_records(data));
}

TEST(ReadRecords, LengthPastEndOfFile) {
    Bytes data = two_records();
    data.resize(data.size() - 1);
    EXPECT_EQ(error_of(data), "MODEND record at offset 0xA: record length 2 runs past the end of "
                              "the file (1 bytes left)");
}

TEST(ReadRecords, TruncatedHeaderAndZeroLength) {
    EXPECT_EQ(error_of(Bytes{0x80, 0x01}),
              "THEADR record at offset 0x0: the file ends inside the record header");
    EXPECT_EQ(error_of(Bytes{0x96, 0x00, 0x00}),
              "LNAMES record at offset 0x0: record length 0 leaves no room for the checksum");
}

TEST(ReadRecords, UnknownTypeIsLabelledByNumber) {
    EXPECT_EQ(error_of(Bytes{0x12, 0x05, 0x00}),
              "record 0x12 at offset 0x0: record length 5 runs past the end of the file (0 bytes "
              "left)");
}

TEST(ReadRecords, PartialReadKeepsRecordsBeforeTheError) {
    Bytes data = two_records();
    data.resize(data.size() - 1);
    std::optional<Error> err;
    const auto recs = read_records(data, &err);
    EXPECT_EQ(recs.size(), 1u);
    ASSERT_TRUE(err.has_value());
    EXPECT_EQ(err->offset(), 10u);
}

TEST(FieldReader, ReadsEachFieldKind) {
    RecordWriter w(PUBDEF);
    w.index(1);
    w.index(0x1234);
    w.name("START");
    w.word(0xBEEF);
    w.byte(7);
    w.dword(0x01020304);
    const Bytes data = w.finish();
    const auto recs = read_records(data);
    FieldReader f(recs[0]);
    EXPECT_EQ(f.index(), 1u);
    EXPECT_EQ(f.index(), 0x1234u);
    EXPECT_EQ(f.name(), "START");
    EXPECT_EQ(f.word(), 0xBEEF);
    EXPECT_EQ(f.byte(), 7);
    EXPECT_EQ(f.file_offset(), 3u + 1 + 2 + 6 + 2 + 1);
    EXPECT_EQ(f.dword(), 0x01020304u);
    EXPECT_TRUE(f.at_end());
}

TEST(FieldReader, OffsetFieldIsWiderInThe32BitVariant) {
    RecordWriter w(LEDATA32);
    w.dword(0x12345678);
    const Bytes data = w.finish();
    const auto recs = read_records(data);
    FieldReader f(recs[0]);
    EXPECT_EQ(f.offset_field(), 0x12345678u);
}

TEST(FieldReader, ReadingPastTheEndNamesRecordAndFieldOffset) {
    RecordWriter w(LNAMES);
    w.byte(9); // a name of 9 characters, but only 2 follow
    w.byte('A');
    w.byte('B');
    const Bytes data = w.finish();
    const auto recs = read_records(data);
    FieldReader f(recs[0]);
    try {
        f.name();
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "LNAMES record at offset 0x0: name of 9 characters runs past the "
                               "end of the record at offset 0x3");
        EXPECT_EQ(e.offset(), 3u);
    }
}

TEST(FieldReader, TwoByteIndexCutInHalf) {
    RecordWriter w(EXTDEF);
    w.byte(0x81);
    const Bytes data = w.finish();
    const auto recs = read_records(data);
    FieldReader f(recs[0]);
    EXPECT_THROW(f.index(), Error);
}
