// The assembler's messages as line marks: which Output rows give marks, which
// document each belongs to, and the order F4 and Shift+F4 walk them in.
#include "editor/source_marks.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velkor;

namespace {

TEST(SourceMarks, OnlyMessageRowsThatNameALineGiveMarks) {
    const std::vector<OutputLine> rows = {
        {"", "Assembling ......"},
        {"(12): error A2008:", " syntax error : MOVV"},
        {"(3): warning A4001:", " extra characters on line"},
        {"", "io.inc(5): error A2006: undefined symbol : COUNT"},
        {"", "lib/io.inc(2): warning A4000: name too long"},
        {"", "  2 Warning Errors"},
        {"(0): error A2008:", " no line 0"},
        {"(x): error A2008:", " no number"},
        {"(7): note:", " not a message"},
        {"", "hello(3) is not (4): a message"},
        {"(9): fatal error A1000:", " cannot open file"},
    };
    const std::vector<SourceMark> expected = {
        {"", 11, MarkSeverity::Error, "error A2008: syntax error : MOVV", 1},
        {"", 2, MarkSeverity::Warning, "warning A4001: extra characters on line", 2},
        {"io.inc", 4, MarkSeverity::Error, "error A2006: undefined symbol : COUNT", 3},
        {"lib/io.inc", 1, MarkSeverity::Warning, "warning A4000: name too long", 4},
        {"", 8, MarkSeverity::Error, "fatal error A1000: cannot open file", 10},
    };
    EXPECT_EQ(MarksFromOutput(rows), expected);
    // No rows give no marks.
    EXPECT_TRUE(MarksFromOutput({}).empty());
}

// A mark with an empty file belongs only to the assembled document. A named file is resolved
// against the working folder, with ".." steps and absolute paths allowed, and must equal the
// document's path exactly, letter case included. An unsaved document, with an empty path, matches
// nothing.
TEST(SourceMarks, EachMarkBelongsToTheDocumentItNames) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // lib is made a real folder, so "lib/../io.inc" passes through an existing directory and
    // work/lib/io.inc is a different path from work/io.inc.
    ASSERT_TRUE(QDir(dir.path()).mkpath("lib"));
    // work ends in "/", so names can be appended directly.
    const std::string work = dir.path().toStdString() + "/";
    const std::string include = work + "io.inc";
    const SourceMark inSource{"", 3, MarkSeverity::Error, "error A2008: x", 1};
    const auto named = [](const std::string& file) {
        return SourceMark{file, 3, MarkSeverity::Error, "error A2008: x", 1};
    };
    struct Case {
        const char* what;
        SourceMark mark;
        bool assembled;
        std::string document;
        bool belongs;
    };
    const Case cases[] = {
        {"the source's own message, assembled document", inSource, true, work + "hello.asm", true},
        {"the source's own message, another document", inSource, false, include, false},
        {"an included file by its name", named("io.inc"), false, include, true},
        {"the included name is not the assembled source", named("io.inc"), true, work + "a.asm",
         false},
        {"a path through another folder", named("lib/../io.inc"), false, include, true},
        {"an absolute path", named(include), false, include, true},
        {"a file of the same name elsewhere", named("io.inc"), false, work + "lib/io.inc", false},
        {"letter case counts", named("IO.INC"), false, include, false},
        {"a document never saved", named("io.inc"), false, "", false},
    };
    // Each failure is labelled with the case's description.
    for (const Case& c : cases)
        EXPECT_EQ(MarkBelongsTo(c.mark, c.assembled, c.document, work), c.belongs) << c.what;
}

// With no marks, next and previous both give nothing. After reset, the first next gives index 0,
// and both directions wrap around the ends.
TEST(SourceMarks, NextAndPreviousGoRoundInReportOrderFromTheChosenRow) {
    SourceMarkList list;
    EXPECT_EQ(list.next(), std::nullopt);
    EXPECT_EQ(list.previous(), std::nullopt);
    list.reset({{"", 4, MarkSeverity::Error, "a", 1},
                {"", 2, MarkSeverity::Warning, "b", 2},
                {"io.inc", 0, MarkSeverity::Error, "c", 4}});
    EXPECT_EQ(list.next(), 0);
    EXPECT_EQ(list.next(), 1);
    EXPECT_EQ(list.next(), 2);
    EXPECT_EQ(list.next(), 0) << "round the end";
    EXPECT_EQ(list.previous(), 2) << "round the start";
    EXPECT_EQ(list.previous(), 1);

    // rowChosen takes an Output row number, the marks' last field. Row 4 belongs to the third
    // mark, so index 2 becomes current, and next then wraps to 0.
    EXPECT_EQ(list.rowChosen(4), 2);
    EXPECT_EQ(list.next(), 0);
    // Row 3 has no mark, so rowChosen gives nothing and index 0 stays current; next then moves to
    // 1.
    EXPECT_EQ(list.rowChosen(3), std::nullopt) << "a row without a message";
    EXPECT_EQ(list.next(), 1) << "the current message stays";

    list.reset({{"", 0, MarkSeverity::Error, "d", 1}});
    // Reset drops the current position, so previous with a single mark lands on index 0.
    EXPECT_EQ(list.previous(), 0) << "a new assembly starts again";
}

} // namespace
