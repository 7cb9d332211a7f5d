// The token rules: each row is a text and the tokens it is cut into.
#include "editor/lexer/scanner.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace velkor {
namespace {

// Cut pairs a token's kind with its text, so a failing row prints as kind:[text].
struct Cut {
    TokenKind kind;
    std::string text;
    friend bool operator==(const Cut&, const Cut&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Cut& cut) {
        return out << cut.kind << ":[" << cut.text << "]";
    }
};

// Runs the scanner to the end, checks every token is non-empty, and copies its bytes from the
// begin and end offsets.
std::vector<Cut> cutAll(std::string_view text) {
    std::vector<Cut> cuts;
    Scanner scanner(text);
    Token token;
    while (scanner.next(token)) {
        EXPECT_LT(token.begin, token.end);
        cuts.push_back(
            {token.kind, std::string(text.substr(token.begin, token.end - token.begin))});
    }
    return cuts;
}

// One-letter aliases keep each row on a line.
constexpr TokenKind D = kDirectiveToken, R = kRegisterToken, C = kCommentToken, O = kOperatorToken,
                    N = kNumberToken, S = kStringToken, W = kPlainWordToken, I = kInstructionToken;

struct Row {
    const char* name;
    std::string text;
    std::vector<Cut> cuts;
};

// Rules shown by the rows: adjacent operator characters form one token (":[", "]+-"); words
// include '.' and '_'; a number starts with a digit and takes any following letters, dots and
// underscores ("2dup"); a string closes at either quote character; a backslash escapes a quote
// inside a string but is an operator before an opening one.
TEST(Scanner, TokenRules) {
    // More rules: an unclosed string takes its CR or LF, and the next line scans fresh; a comment
    // stops before the line break; "out" right after '%' is a directive, but after "% " it is the
    // instruction; high bytes outside strings and comments are operator characters; whether a
    // dotted word is a directive depends on the vocabulary.
    const Row rows[] = {
        {"instruction line",
         "mov ax, 5 ; load",
         {{I, "mov"}, {R, "ax"}, {O, ","}, {N, "5"}, {C, "; load"}}},
        {"operator characters split words, dot and underscore do not",
         "ds:[bx+si]",
         {{R, "ds"}, {O, ":["}, {R, "bx"}, {O, "+"}, {R, "si"}, {O, "]"}}},
        {"word characters",
         "a.b_c _x .model .RADIX .list",
         {{W, "a.b_c"}, {W, "_x"}, {W, ".model"}, {D, ".RADIX"}, {D, ".list"}}},
        {"numbers run over letters, dots and underscores",
         "0FFh 10110b 3.14 1_000 1ah 0abch 2dup",
         {{N, "0FFh"},
          {N, "10110b"},
          {N, "3.14"},
          {N, "1_000"},
          {N, "1ah"},
          {N, "0abch"},
          {N, "2dup"}}},
        {"number operator number", "12+3", {{N, "12"}, {O, "+"}, {N, "3"}}},
        {"operator run over several characters",
         "x,[y]+-z",
         {{W, "x"}, {O, ",["}, {W, "y"}, {O, "]+-"}, {W, "z"}}},
        {"a single quote string ends at a double quote",
         "'ab\"cd'",
         {{S, "'ab\""}, {W, "cd"}, {S, "'"}}},
        {"an escaped quote does not end a string",
         R"(db "a\"b" x)",
         {{D, "db"}, {S, R"("a\"b")"}, {W, "x"}}},
        {"an unclosed string takes the CR; the next line starts fresh",
         "db 'abc\r\nmov ax",
         {{D, "db"}, {S, "'abc\r"}, {I, "mov"}, {R, "ax"}}},
        {"a string ends at a lone LF", "'ab\ncd", {{S, "'ab\n"}, {W, "cd"}}},
        {"an unclosed string at the end of the text", "'abc", {{S, "'abc"}}},
        {"a semicolon inside a string", "'a;b' ; c'd", {{S, "'a;b'"}, {C, "; c'd"}}},
        {"a comment ends before the line break",
         "; one\r\n;two\r\nx",
         {{C, "; one"}, {C, ";two"}, {W, "x"}}},
        {"%OUT", "%out hello", {{O, "%"}, {D, "out"}, {W, "hello"}}},
        {"OUT without a percent sign", "out dx, al", {{I, "out"}, {R, "dx"}, {O, ","}, {R, "al"}}},
        {"percent then blank then out", "% out", {{O, "%"}, {I, "out"}}},
        {"GB2312 text outside strings and comments",
         "mov \xD6\xD0\xCE\xC4x 'a\xD6\xD0' ;\xCE\xC4",
         {{I, "mov"}, {O, "\xD6\xD0\xCE\xC4"}, {W, "x"}, {S, "'a\xD6\xD0'"}, {C, ";\xCE\xC4"}}},
        {"a backslash before an opening quote is an operator", "\\'x'", {{O, "\\"}, {S, "'x'"}}},
        {"separators only", " \t\r\n ", {}},
        {"empty text", "", {}},
        {"label and tabs",
         "start:\tmov\tAH,4Ch",
         {{W, "start"}, {O, ":"}, {I, "mov"}, {R, "AH"}, {O, ","}, {N, "4Ch"}}},
    };
    // Each row's name labels its failure.
    for (const Row& row : rows)
        EXPECT_EQ(cutAll(row.text), row.cuts) << row.name;
}

// Over any bytes, tokens come in order, are never empty, never overlap, and
// leave nothing but separators between them.
TEST(Scanner, TokensTileArbitraryBytes) {
    // The fixed seed makes the 200 rounds repeatable. Texts are 0 to 63 bytes long: even rounds
    // draw from the alphabet, odd rounds use any byte value.
    std::mt19937 random(7);
    // The alphabet mixes letters, digits, word punctuation, both quotes, backslash, percent,
    // operators, all four separators and high bytes.
    const std::string alphabet = "aZ_.09;'\"\\%:,+[] \t\r\n\x80\xD6\xFF";
    for (int round = 0; round < 200; ++round) {
        std::string text;
        const int length = static_cast<int>(random() % 64);
        for (int i = 0; i < length; ++i)
            text += round % 2 ? static_cast<char>(random() % 256)
                              : alphabet[random() % alphabet.size()];
        Scanner scanner(text);
        Token token;
        std::size_t previousEnd = 0;
        while (scanner.next(token)) {
            // Every token starts at or after the previous end, is non-empty, and stays inside the
            // text.
            ASSERT_GE(token.begin, previousEnd) << round;
            ASSERT_LT(token.begin, token.end) << round;
            ASSERT_LE(token.end, text.size()) << round;
            for (std::size_t i = previousEnd; i < token.begin; ++i)
                ASSERT_NE(std::string_view(" \t\r\n").find(text[i]), std::string_view::npos)
                    << round;
            previousEnd = token.end;
        }
        // The bytes after the last token must also be separators, so nothing at the end goes
        // unscanned.
        for (std::size_t i = previousEnd; i < text.size(); ++i)
            ASSERT_NE(std::string_view(" \t\r\n").find(text[i]), std::string_view::npos) << round;
    }
}

TEST(Scanner, WordAtBufferStartIsNeverPercentOut) {
    // The colouring engine scans from a line start; a '%' before the buffer is
    // out of sight, so "out" there is the instruction.
    const std::string text = "%out";
    EXPECT_EQ(cutAll(std::string_view(text).substr(1)), (std::vector<Cut>{{I, "out"}}));
}

// "ptr" is an operator token flagged as a word; "+" is an operator that is not a word; "1" is not
// a word either. After these three the scanner reports the end.
TEST(Scanner, MarksWordTokens) {
    Scanner scanner("ptr + 1");
    Token token;
    ASSERT_TRUE(scanner.next(token));
    EXPECT_EQ(token.kind, kOperatorToken);
    EXPECT_TRUE(token.word);
    ASSERT_TRUE(scanner.next(token));
    EXPECT_EQ(token.kind, kOperatorToken);
    EXPECT_FALSE(token.word);
    ASSERT_TRUE(scanner.next(token));
    EXPECT_FALSE(token.word);
    EXPECT_FALSE(scanner.next(token));
}

} // namespace
} // namespace velkor
