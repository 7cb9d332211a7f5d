// The colour scheme in the settings store: defaults written back on a first
// start, stored triples kept, a class with a missing value falling back to its
// defaults as a whole, the write order of the colour command, and a store that
// cannot be opened.
#include "editor/colour/colour_scheme.h"

#include "settings/registry_key.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>
#include <string>

namespace velkor {
namespace {

class ColourSchemeStore : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        CRegistryKey::setStoreFile(m_dir.filePath("store.conf").toStdString());
    }
    void TearDown() override { CRegistryKey::useDefaultStore(); }

    static void write(const std::map<std::string, int>& values) {
        CRegistryKey key;
        ASSERT_EQ(key.Open(), ERROR_SUCCESS);
        for (const auto& [name, value] : values)
            ASSERT_EQ(key.SetDword(name.c_str(), value), ERROR_SUCCESS) << name;
    }
    // The stored value, or -12345 when it is missing.
    static int stored(const std::string& name) {
        CRegistryKey key;
        EXPECT_EQ(key.Open(), ERROR_SUCCESS);
        int value = -12345;
        key.GetDword(name.c_str(), value);
        return value;
    }
    static std::map<std::string, int> allStored() {
        std::map<std::string, int> values;
        for (const ColourClassInfo& info : kColourClasses)
            for (const char* suffix : {"col", "bld", "itl"})
                values[std::string(info.stem) + suffix] = stored(std::string(info.stem) + suffix);
        return values;
    }

    QTemporaryDir m_dir;
};

TEST_F(ColourSchemeStore, FirstStartWritesAllDefaults) {
    ColourScheme scheme;
    scheme.Load();
    const std::map<std::string, int> expected = {
        {"keywordcol", 0xFF0000},  {"keywordbld", 0},  {"keyworditl", 0},
        {"constcol", 0x008000},    {"constbld", 0},    {"constitl", 0},
        {"registercol", 0x00C000}, {"registerbld", 1}, {"registeritl", 0},
        {"commentcol", 0x808080},  {"commentbld", 0},  {"commentitl", 0},
        {"operatorcol", 0x808000}, {"operatorbld", 0}, {"operatoritl", 0},
        {"numbercol", 0x0000FF},   {"numberbld", 0},   {"numberitl", 0},
        {"stringcol", 0x800080},   {"stringbld", 0},   {"stringitl", 1},
    };
    EXPECT_EQ(allStored(), expected);
    EXPECT_EQ(scheme.GetColourClass(2), (ColourClass{0x00C000, 1, 0}));
    EXPECT_EQ(scheme.GetColourClass(6), (ColourClass{0x800080, 0, 1}));
}

TEST_F(ColourSchemeStore, StoredClassesAreKeptAndIncompleteOnesFallBack) {
    write({
        {"keywordcol", 0x123456},
        {"keywordbld", 1},
        {"keyworditl", 1}, // complete: kept
        {"stringcol", 0x654321},
        {"stringbld", 1}, // stringitl missing
        {"numbercol", 0x111111},
        {"numberitl", 1}, // numberbld missing
        {"commentbld", 1},
        {"commentitl", 1}, // commentcol missing
    });
    ColourScheme scheme;
    scheme.Load();
    EXPECT_EQ(scheme.GetColourClass(1), (ColourClass{0x123456, 1, 1}));
    EXPECT_EQ(scheme.GetColourClass(6), (ColourClass{0x800080, 0, 1}));
    EXPECT_EQ(scheme.GetColourClass(5), (ColourClass{0x0000FF, 0, 0}));
    EXPECT_EQ(scheme.GetColourClass(3), (ColourClass{0x808080, 0, 0}));
    // The fallback is written back at once, over the stray stored values.
    EXPECT_EQ(stored("stringcol"), 0x800080);
    EXPECT_EQ(stored("stringbld"), 0);
    EXPECT_EQ(stored("stringitl"), 1);
    EXPECT_EQ(stored("keywordcol"), 0x123456);
}

TEST_F(ColourSchemeStore, UnreadableValueCountsAsMissing) {
    {
        CRegistryKey key;
        ASSERT_EQ(key.Open(), ERROR_SUCCESS);
        key.SetString("registercol", "green");
    }
    write({{"registerbld", 0}, {"registeritl", 1}});
    ColourScheme scheme;
    scheme.Load();
    EXPECT_EQ(scheme.GetColourClass(2), (ColourClass{0x00C000, 1, 0}));
    EXPECT_EQ(stored("registercol"), 0x00C000);
}

TEST_F(ColourSchemeStore, OutOfRangeValuesCountAsMissing) {
    write({
        {"keywordcol", 0x1000000},
        {"keywordbld", 0},
        {"keyworditl", 0}, // colour too wide
        {"constcol", -1},
        {"constbld", 0},
        {"constitl", 0}, // negative colour
        {"numbercol", 0x010203},
        {"numberbld", 2},
        {"numberitl", 0}, // bold not a flag
        {"stringcol", 0x010203},
        {"stringbld", 0},
        {"stringitl", -5}, // italic not a flag
        {"operatorcol", 0xFFFFFF},
        {"operatorbld", 1},
        {"operatoritl", 1}, // the edges: kept
    });
    ColourScheme scheme;
    scheme.Load();
    EXPECT_EQ(scheme.GetColourClass(1), kColourClasses[0].defaults);
    EXPECT_EQ(scheme.GetColourClass(9), kColourClasses[1].defaults);
    EXPECT_EQ(scheme.GetColourClass(5), (ColourClass{0x0000FF, 0, 0}));
    EXPECT_EQ(scheme.GetColourClass(6), (ColourClass{0x800080, 0, 1}));
    EXPECT_EQ(scheme.GetColourClass(4), (ColourClass{0xFFFFFF, 1, 1}));
    // The defaults are written back over the values out of range.
    EXPECT_EQ(stored("keywordcol"), 0xFF0000);
    EXPECT_EQ(stored("numberbld"), 0);
    EXPECT_EQ(stored("stringitl"), 1);
}

TEST_F(ColourSchemeStore, SetAndStoreAllWriteTheTriples) {
    ColourScheme scheme;
    scheme.SetColourClass(9, 0x0A0B0C, 1, 1);
    EXPECT_EQ(scheme.GetColourClass(9), (ColourClass{0x0A0B0C, 1, 1}));
    EXPECT_EQ(stored("constcol"), 0x0A0B0C);
    EXPECT_EQ(stored("constbld"), 1);
    EXPECT_EQ(stored("constitl"), 1);
    EXPECT_EQ(stored("keywordcol"), -12345) << "only the addressed class is written";

    scheme.SetColourClass(8, 0x111111, 1, 1); // no such class
    EXPECT_FALSE(scheme.GetColourClass(8).has_value());

    // The colour dialog edits the triples in place; cancelling it still
    // rewrites all 21 values with the scheme as it stands.
    scheme.colourClass(4)->bold = 1;
    scheme.StoreAll();
    const std::map<std::string, int> values = allStored();
    for (const auto& [name, value] : values)
        EXPECT_NE(value, -12345) << name;
    EXPECT_EQ(values.at("operatorbld"), 1);
    EXPECT_EQ(values.at("constcol"), 0x0A0B0C);
}

TEST_F(ColourSchemeStore, StoreThatCannotBeOpenedChangesNothing) {
    // A folder where the store file should be cannot be opened as a store.
    CRegistryKey::setStoreFile(m_dir.path().toStdString());
    ColourScheme scheme;
    scheme.Load();
    EXPECT_EQ(scheme.GetColourClass(6), (ColourClass{0x800080, 0, 1})) << "starts from defaults";
    scheme.SetColourClass(6, 0x010101, 1, 0);
    EXPECT_EQ(scheme.GetColourClass(6), (ColourClass{0x800080, 0, 1}));
}

} // namespace
} // namespace velkor
