// Opening and saving source files: the size question, the ".asm" retry, the
// letter-case rules, the NUL stop, and saves that fail without harming the old file.
#include "base/source_file.h"

#include "base/gbk.h"
#include "fake_prompts.h"
#include "full_disk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace velkor {
namespace {

using ::testing::Return;
using ::testing::StrictMock;

class SourceFileTest : public ::testing::Test {
protected:
    std::string path(const std::string& name) const {
        return (QDir(m_dir.path()).filePath(QString::fromStdString(name))).toStdString();
    }
    void write(const std::string& name, const std::string& bytes) const {
        QFile file(QString::fromStdString(path(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes.data(), qint64(bytes.size())), qint64(bytes.size()));
    }
    std::string read(const std::string& name) const {
        QFile file(QString::fromStdString(path(name)));
        if (!file.open(QIODevice::ReadOnly))
            return "<missing>";
        return file.readAll().toStdString();
    }
    QStringList entries() const {
        return QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    QTemporaryDir m_dir;
    StrictMock<MockPrompts> m_prompts;
};

TEST_F(SourceFileTest, AsksOnlyFrom65535Bytes) {
    write("small.asm", std::string(kLargeSourceBytes - 1, 'a'));
    write("large.asm", std::string(kLargeSourceBytes, 'b'));

    OpenedSource small = OpenSourceFile(path("small.asm"), m_prompts); // no question allowed
    EXPECT_EQ(small.outcome, OpenOutcome::Opened);
    EXPECT_EQ(small.text.size(), 65534u);

    EXPECT_CALL(m_prompts, confirmLargeFile()).WillOnce(Return(false)).WillOnce(Return(true));
    EXPECT_EQ(OpenSourceFile(path("large.asm"), m_prompts).outcome, OpenOutcome::Declined);
    OpenedSource large = OpenSourceFile(path("large.asm"), m_prompts);
    EXPECT_EQ(large.outcome, OpenOutcome::Opened);
    EXPECT_EQ(large.text, std::string(65535, 'b'));
}

TEST_F(SourceFileTest, RetriesOnceWithAsmAppended) {
    write("prog.asm", "start:\r\n");
    OpenedSource opened = OpenSourceFile(path("prog"), m_prompts);
    EXPECT_EQ(opened.outcome, OpenOutcome::Opened);
    EXPECT_EQ(opened.readPath, path("prog.asm"));
    EXPECT_EQ(opened.text, "start:\r\n");

    // Already ending in ".asm": one message, no second retry.
    EXPECT_CALL(m_prompts, fileNotFound()).Times(2);
    EXPECT_EQ(OpenSourceFile(path("gone.asm"), m_prompts).outcome, OpenOutcome::NotFound);
    EXPECT_EQ(OpenSourceFile(path("gone"), m_prompts).outcome, OpenOutcome::NotFound);
}

TEST_F(SourceFileTest, FindsFilesAsGivenFirstThenByTheLowerCaseRule) {
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("Lab"));
    write("prog.asm", "lower");
    write("Lab/one.asm", "in a folder with capitals");
    write("Lab/Mixed.asm", "only with capitals");
    write("NAME.Asm", "the wizard's file");
    write("name.asm", "another file where case matters");
    write("plain", "a file without extension");
    struct Case {
        const char* asked;
        const char* found;
    } const cases[] = {
        {"PROG.ASM", "prog.asm"},   // lower-cased name
        {"Prog", "prog.asm"},       // lower-cased, then ".asm"
        {"Lab/ONE", "Lab/one.asm"}, // the folder as given when its lower case does not exist
        {"Lab/Mixed.asm", "Lab/Mixed.asm"}, // the whole path as given
        {"NAME.Asm", "NAME.Asm"},           // never its lower-case twin
        {"plain", "plain"},                 // an existing file without extension is that file
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        OpenedSource opened = OpenSourceFile(path(c.asked), m_prompts);
        EXPECT_EQ(opened.outcome, OpenOutcome::Opened);
        EXPECT_EQ(opened.readPath, path(c.found));
    }
    EXPECT_EQ(OpenSourceFile(path("NAME.Asm"), m_prompts).text, "the wizard's file");
}

TEST_F(SourceFileTest, StopsAtTheFirstNulByte) {
    write("nul.asm", std::string("mov ax,1\r\n\0mov bx,2\r\n", 21));
    EXPECT_EQ(OpenSourceFile(path("nul.asm"), m_prompts).text, "mov ax,1\r\n");
}

TEST_F(SourceFileTest, AFolderOrAnEmptyPathIsNotASourceFile) {
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("dir.asm"));
    write(".asm", "a file named only by its extension");
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(m_dir.path()));
    EXPECT_CALL(m_prompts, fileNotFound()).Times(2);
    EXPECT_EQ(OpenSourceFile(path("dir"), m_prompts).outcome, OpenOutcome::NotFound);
    EXPECT_EQ(OpenSourceFile("", m_prompts).outcome, OpenOutcome::NotFound);
    QDir::setCurrent(previous);
}

// A name the user gives gets ".asm" unless it has it in any case; letter case
// is dropped only where the file system ignores it anyway.
TEST_F(SourceFileTest, ANewNameGetsTheAsmExtensionAndKeepsItsCase) {
    struct Case {
        const char* asked;
        const char* written;
        std::string text;
    } const cases[] = {
        {"Test.ASM", kFileNamesIgnoreCase ? "test.asm" : "Test.ASM", "a\r\n"},
        {"prog", "prog.asm", "b\r\n"},
        {"prog.txt", "prog.txt.asm", "c\r\n"},
        {"empty.asm", "empty.asm", ""},
        {"HELLO.Asm", kFileNamesIgnoreCase ? "hello.asm" : "HELLO.Asm", "d\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        EXPECT_EQ(SavePathFor(path(c.asked)), path(c.written));
        SavedSource saved = SaveSourceFile(SavePathFor(path(c.asked)), c.text);
        EXPECT_TRUE(saved.ok) << saved.error;
        EXPECT_EQ(saved.path, path(c.written));
        EXPECT_EQ(read(c.written), c.text);
    }
    EXPECT_EQ(entries().size(), 5)
        << "no temporary files stay behind: " << entries().join(' ').toStdString();
}

TEST_F(SourceFileTest, AFolderThatCannotBeWrittenFailsTheSave) {
    write("file", "not a folder");
    SavedSource saved = SaveSourceFile(path("file/prog.asm"), "text");
    EXPECT_FALSE(saved.ok);
    EXPECT_FALSE(saved.error.empty());
}

// A write that stops half way (a full disk) is simulated with a file-size
// limit, which holds for every user, root included.
TEST_F(SourceFileTest, AFailedWriteKeepsTheOldFile) {
    write("prog.asm", "old text\r\n");
    rlimit original{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &original), 0);
    rlimit limited = original;
    limited.rlim_cur = 4096;
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    SavedSource saved = SaveSourceFile(path("prog.asm"), std::string(100000, 'x'));
    setrlimit(RLIMIT_FSIZE, &original);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(saved.ok);
    EXPECT_FALSE(saved.error.empty());
    EXPECT_EQ(read("prog.asm"), "old text\r\n");
    EXPECT_EQ(entries(), QStringList{"prog.asm"});

    // A text far smaller than any write buffer onto a full disk.
    {
        testing::FullDisk disk;
        saved = SaveSourceFile(path("prog.asm"), "new text\r\n");
    }
    EXPECT_FALSE(saved.ok);
    EXPECT_EQ(saved.error,
              "无法保存文件 " + path("prog.asm") + ": " + std::generic_category().message(ENOSPC));
    EXPECT_EQ(read("prog.asm"), "old text\r\n");
    EXPECT_EQ(entries(), QStringList{"prog.asm"});
}

// The editor holds UTF-8; a file that is not valid GBK must still be written
// back byte for byte after it went through the editor's conversion.
TEST_F(SourceFileTest, InvalidGbkSurvivesOpenEditorAndSave) {
    const std::string bytes = "; \xD6\xD0\xCE\xC4 \x81 \xFF\xFE\r\nend \xD6";
    write("raw.asm", bytes);
    OpenedSource opened = OpenSourceFile(path("raw.asm"), m_prompts);
    const std::string inEditor = gbkToUtf8(opened.text);
    ASSERT_TRUE(SaveSourceFile(path("raw.asm"), utf8ToGbk(inEditor)).ok);
    EXPECT_EQ(read("raw.asm"), bytes);
}

} // namespace
} // namespace velkor
