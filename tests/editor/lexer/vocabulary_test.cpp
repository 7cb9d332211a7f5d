// The word lists and the classification order of words.
#include "editor/lexer/vocabulary.h"

#include <gtest/gtest.h>

#include <string>

namespace velkor {
namespace {

std::string lower(std::string_view word) {
    std::string out(word);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return out;
}

// Every listed word must be found in any case: a table slot lost to a hash
// collision or a mistyped entry shows up here.
template <std::size_t N>
void expectAllFound(const std::string_view (&words)[N], bool (*test)(std::string_view)) {
    for (std::string_view word : words) {
        std::string mixed = lower(word);
        mixed[mixed[0] == '.' ? 1 : 0] ^= 0x20;
        EXPECT_TRUE(test(word)) << word;
        EXPECT_TRUE(test(lower(word))) << word;
        EXPECT_TRUE(test(mixed)) << mixed;
    }
}

TEST(Vocabulary, ListsHaveTheirWordsInEveryCase) {
    EXPECT_EQ(std::size(kDirectiveWords), 57u);
    EXPECT_EQ(std::size(kInstructionWords), 112u);
    EXPECT_EQ(std::size(kRegisterWords), 32u);
    EXPECT_EQ(std::size(kOperatorWords), 29u);
    expectAllFound(kDirectiveWords, IsDirective);
    expectAllFound(kInstructionWords, IsInstruction);
    expectAllFound(kRegisterWords, IsRegister);
    expectAllFound(kOperatorWords, IsOperatorWord);
}

TEST(Vocabulary, UnlistedWordsAreNotFound) {
    for (std::string_view word : {"movsb", "STOSW", ".model", "mo", "movx", "", "eaxx", "a",
                                  "segmentx", "assumeee", "lfcond", "ax ", "a\x80"}) {
        EXPECT_FALSE(IsDirective(word)) << word;
        EXPECT_FALSE(IsInstruction(word)) << word;
        EXPECT_FALSE(IsRegister(word)) << word;
        EXPECT_FALSE(IsOperatorWord(word)) << word;
    }
    // Zero bytes pad the packed key: "ax" followed by a NUL must still not match.
    EXPECT_FALSE(IsRegister(std::string_view("ax\0", 3)));
    // Case folding is ASCII only: 0xC1 is not 'A' with a high bit.
    EXPECT_FALSE(IsRegister("\xC1X"));
}

TEST(Vocabulary, OutWordInAnyCase) {
    EXPECT_TRUE(IsOutWord("out"));
    EXPECT_TRUE(IsOutWord("OuT"));
    EXPECT_FALSE(IsOutWord("outs"));
    EXPECT_FALSE(IsOutWord("ou"));
}

TEST(Vocabulary, ClassificationOrder) {
    struct Case {
        const char* word;
        bool afterPercent;
        TokenKind kind;
    };
    const Case cases[] = {
        {"assume", false, kDirectiveToken}, {"Assume", false, kDirectiveToken},
        {"EQU", false, kDirectiveToken},   // directive before operator word
        {"and", false, kInstructionToken}, // instruction before operator word
        {"Xor", false, kInstructionToken},  {"NOT", false, kInstructionToken},
        {"or", false, kInstructionToken},   {"out", false, kInstructionToken},
        {"out", true, kDirectiveToken}, // %OUT
        {"OUT", true, kDirectiveToken},     {"mov", true, kInstructionToken},
        {"Es", false, kRegisterToken},      {"ax", true, kRegisterToken},
        {"ptr", false, kOperatorToken},     {"Offset", false, kOperatorToken},
        {".RADIX", false, kDirectiveToken}, {".list", false, kDirectiveToken},
        {".model", false, kPlainWordToken}, {"movsb", false, kPlainWordToken},
        {"start", false, kPlainWordToken},  {"_data", false, kPlainWordToken},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClassifyWord(c.word, c.afterPercent), c.kind)
            << c.word << (c.afterPercent ? " after %" : "");
}

} // namespace
} // namespace velkor
