// The build name: where the name comes from, and the 8.3 rule that makes any
// name a valid DOS base name.
#include "base/build_name.h"

#include "fake_prompts.h"

#include <gtest/gtest.h>

#include <random>
#include <regex>

namespace velkor {
namespace {

using ::testing::StrictMock;

TEST(BuildName, Table) {
    struct Case {
        const char* why;
        std::string path;
        DocumentNames document;
        std::string expected;
        bool tempNotice;
    };
    const Case cases[] = {
        {"saved file", "/home/ann/lab/prog.asm", {}, "prog", false},
        {"upper-case name", "/home/ann/Lab/Test.ASM", {}, "test", false},
        {"path name when no path", "", {"/srv/hello.asm", "Hello"}, "hello", false},
        {"title when never saved", "", {"", "Pollex1"}, "pollex1", false},
        {"eight characters stay", "/a/exactly8.asm", {}, "exactly8", false},
        {"nine become six and ~1", "/a/ninechars.asm", {}, "ninech~1", false},
        {"long title", "", {"", "verylongname"}, "verylo~1", false},
        {"a blank is dropped", "/a/my prog.asm", {}, "myprog~1", false},
        {"a second dot is dropped", "/a/prog.v2.asm", {}, "progv2~1", false},
        {"other extension kept as name", "/a/prog.txt", {}, "progtx~1", false},
        {"unsafe punctuation", "/a/a+b&c.asm", {}, "a_b_c~1", false},
        {"Chinese characters", "/a/实验1.asm", {}, "__1~1", false},
        {"DOS device name", "/a/CON.asm", {}, "con~1", false},
        {"numbered device", "/a/lpt1.asm", {}, "lpt1~1", false},
        {"COM5 is a device too", "/a/COM5.asm", {}, "com5~1", false},
        {"COM9 is a device too", "/a/com9.asm", {}, "com9~1", false},
        {"LPT5 is a device too", "/a/lpt5.asm", {}, "lpt5~1", false},
        {"LPT9 is a device too", "/a/LPT9.asm", {}, "lpt9~1", false},
        {"COM0 is no device", "/a/com0.asm", {}, "com0", false},
        {"not a device", "/a/com10.asm", {}, "com10", false},
        {"a leading dash would be an option", "/a/-l.asm", {}, "_l~1", false},
        {"a dash after a dropped blank", "/a/ -o.asm", {}, "_o~1", false},
        {"a dash inside stays", "/a/lab-1.asm", {}, "lab-1", false},
        {"nothing at all", "", {"", ""}, "temp", true},
        {"only an extension", "/a/.asm", {}, "temp", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        StrictMock<MockPrompts> prompts;
        if (c.tempNotice)
            EXPECT_CALL(prompts, usingTempName());
        EXPECT_EQ(SetBuildName(c.path, c.document, prompts), c.expected);
    }
}

TEST(BuildName, AnyNameGivesAValidDosBaseName) {
    const std::regex dosBase("[a-z0-9_~][a-z0-9_~-]{0,7}"); // never an option
    const std::string alphabet = "aZ09 ._-~+,;=[]%&<>|\"*?:\\\x01\x7f\xe5\xae\x9e";
    std::mt19937 random(8);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1), length(0, 20);
    for (int round = 0; round < 5000; ++round) {
        std::string name(length(random), ' ');
        for (char& c : name)
            c = alphabet[pick(random)];
        const std::string base = DosBaseName(name);
        if (base.empty())
            continue; // SetBuildName falls back to "temp"
        EXPECT_TRUE(std::regex_match(base, dosBase)) << '"' << name << "\" gave \"" << base << '"';
    }
}

} // namespace
} // namespace velkor
