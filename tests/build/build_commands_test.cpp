// The assemble and link commands against stand-in tools: what reaches the
// tool, what reaches the Output window, and every way the tool can fail.
#include "build/build_commands.h"
#include "build/debug_launch.h"
#include "build/dosbox_launcher.h"
#include "build/tool_runner.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velkor;

namespace {

// Warnings are kept in order as caption and text pairs, so tests can count them and check each
// caption.
struct RecordingPrompts : BuildPrompts {
    std::vector<std::pair<std::string, std::string>> warnings;
    void warning(const std::string& caption, const std::string& text) override {
        warnings.emplace_back(caption, text);
    }
};

std::string readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll().toStdString();
}

class BuildCommands : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_root.isValid());
        // The install folder's name has a space in it.
        m_install = m_root.filePath("install dir");
        // A working folder whose name a shell would misread.
        m_work = m_root.filePath("work; rm -rf ~ 'q' \"d\" $(x) 中文");
        ASSERT_TRUE(QDir().mkpath(m_install));
        ASSERT_TRUE(QDir().mkpath(m_work));
    }

    // A stand-in tool: a shell script with `body`.
    void writeTool(const char* name, const std::string& body) {
        const QString path = QDir(m_install).filePath(name);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(("#!/bin/sh\n" + body + "\n").c_str());
        file.close();
        // Without the owner execute bit the script could not be run as a tool.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // The default text is one line of source. The source name is "hello", with the working folder
    // and the install folder after it.
    BuildSource source(const std::string& text = "mov ax,1\r\n") const {
        return {text, "hello", m_work.toStdString(), m_install.toStdString()};
    }

    QTemporaryDir m_root;
    QString m_install;
    QString m_work;
    OutputModel output;
    RecordingPrompts prompts;
};

} // namespace

TEST_F(BuildCommands, AssembleCopiesTheTextRunsTheToolAndFillsRows) {
    // The tool reports its arguments and folder, then an error and a banner.
    writeTool("mk",
              "printf 'Microsoft (R) x\\r\\nargs [%s] [%s]\\r\\n' \"$1\" \"$2\" > \"$2.log\"\n"
              "printf 'HELLO.ASM(2): error A2009: bad: x\\r\\n' >> \"$2.log\"\n"
              "pwd > where.txt");
    Assemble(source("data segment\r\n\xd6\xd0 db 1\r\n"), output, prompts);
    EXPECT_TRUE(prompts.warnings.empty());
    EXPECT_EQ(readFile(QDir(m_work).filePath("hello.asm")), "data segment\r\n\xd6\xd0 db 1\r\n");
    // pwd proves the tool was started in the working folder.
    EXPECT_EQ(readFile(QDir(m_work).filePath("where.txt")), m_work.toStdString() + "\n");
    // Three rows: the "Assembling ......" row, the args line and the error. The "Microsoft (R)"
    // banner line does not become a row.
    ASSERT_EQ(output.rows().size(), 3u);
    EXPECT_EQ(output.rows()[0], (OutputLine{"", "Assembling ......"}));
    // The first argument is the install folder with a trailing "/" and the second is the bare name
    // "hello".
    EXPECT_EQ(output.rows()[1],
              (OutputLine{"", "args [" + m_install.toStdString() + "/] [hello]"}));
    // The file name before "(2)" is dropped. The first column runs up to and including "bad:", and
    // the second gets the rest, " x", leading space included.
    EXPECT_EQ(output.rows()[2], (OutputLine{"(2): error A2009: bad:", " x"}));
    EXPECT_EQ(output.heading(0), "错误编号");
    EXPECT_FALSE(output.swapped());
}

// Where letter case tells names apart, the student's HELLO.Asm in the working
// folder must not get a second source hello.asm beside it: the assembler sees
// the editor's text, and afterwards the folder holds one source of that name.
// A hello.asm that was there before (the student's own) is kept.
TEST_F(BuildCommands, TheCopyLeavesNoTwinOfTheStudentsFile) {
    // The script copies the "$2.asm" it was given into seen.txt, so the test can see which text
    // the assembler actually read.
    writeTool("mk", "cat \"$2.asm\" > seen.txt; printf '0 Severe  Errors\\r\\n' > \"$2.log\"");
    const QDir work(m_work);
    QFile own(work.filePath("HELLO.Asm"));
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    own.write("saved text\r\n");
    own.close();

    Assemble(source("edited text\r\n"), output, prompts);
    EXPECT_TRUE(prompts.warnings.empty());
    EXPECT_EQ(readFile(work.filePath("seen.txt")), "edited text\r\n");
    EXPECT_EQ(readFile(work.filePath("HELLO.Asm")), "saved text\r\n");
    // Both patterns are listed, and only the student's file may remain, so the lower-case copy
    // made for the assembler is gone afterwards.
    EXPECT_EQ(work.entryList({"*.asm", "*.Asm"}, QDir::Files), QStringList{"HELLO.Asm"});

    // An empty hello.asm now exists before the run. Since it is the student's own, it must stay
    // and receive the editor text.
    QFile lower(work.filePath("hello.asm"));
    ASSERT_TRUE(lower.open(QIODevice::WriteOnly));
    lower.close();
    Assemble(source("edited again\r\n"), output, prompts);
    EXPECT_EQ(readFile(work.filePath("hello.asm")), "edited again\r\n");
}

TEST_F(BuildCommands, LinkShowsEveryLineInTheSwappedTextColumn) {
    writeTool("on", "printf 'hello.asm(1): not a location\\nLINK : warning: no stack segment\\n' "
                    "> \"$2.lng\"");
    Link(source(), output, prompts);
    // Three rows: the "Linking ......" row plus both lines from the .lng file, with none split
    // into columns.
    ASSERT_EQ(output.rows().size(), 3u);
    EXPECT_EQ(output.rows()[0], (OutputLine{"", "Linking ......"}));
    EXPECT_EQ(output.rows()[1], (OutputLine{"", "hello.asm(1): not a location"}));
    // Link output uses the swapped column order, with 链接信息 as the second heading.
    EXPECT_TRUE(output.swapped());
    EXPECT_EQ(output.heading(1), "链接信息");
}

// hello.log exists before the run, and the tool writes nothing. Warning #01, with no row from the
// old file, shows its content was not taken as this run's output.
TEST_F(BuildCommands, AStaleMessageFileIsNeverReadAsThisRunsOne) {
    QFile stale(QDir(m_work).filePath("hello.log"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("old message\r\n");
    stale.close();
    writeTool("mk", "exit 0");
    Assemble(source(), output, prompts);
    ASSERT_EQ(prompts.warnings.size(), 1u);
    EXPECT_EQ(prompts.warnings[0].first, "编译错误 #01");
    ASSERT_EQ(output.rows().size(), 1u); // only "Assembling ......"
}

// The tools always write a line; an empty message file (what a full disk
// leaves) or one that cannot be read is a failure, never a quiet run.
TEST_F(BuildCommands, AnEmptyOrUnreadableMessageFileIsReported) {
    struct Case {
        const char* tool;
        const char* body;
        const char* caption;
    } const cases[] = {
        {"mk", ": > \"$2.log\"", "编译错误 #01"},
        {"on", ": > \"$2.lng\"", "链接错误 #07"},
        {"on", "mkdir \"$2.lng\"", "链接错误 #07"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        writeTool(c.tool, c.body);
        prompts.warnings.clear();
        // Each case goes to the command that runs the tool named in the case.
        if (std::string(c.tool) == "mk")
            Assemble(source(), output, prompts);
        else
            Link(source(), output, prompts);
        ASSERT_EQ(prompts.warnings.size(), 1u);
        EXPECT_EQ(prompts.warnings[0].first, c.caption);
        EXPECT_EQ(output.rows().size(), 1u); // only the "...ing ......" row
    }
}

// No tool script was written, so "on" does not exist. The single warning must name it.
TEST_F(BuildCommands, MissingToolIsReportedAtOnce) {
    Link(source(), output, prompts);
    ASSERT_EQ(prompts.warnings.size(), 1u);
    EXPECT_EQ(prompts.warnings[0].first, "链接错误 #07");
    EXPECT_NE(prompts.warnings[0].second.find("on"), std::string::npos);
}

TEST_F(BuildCommands, AToolThatHangsIsStoppedAtTheTimeOut) {
    writeTool("mk", "sleep 30");
    // The script sleeps 30 seconds, far past the 300 given as the run's last field, so only the
    // time-out can end it.
    ToolRun run{
        QDir(m_install).filePath("mk").toStdString(), {}, m_work.toStdString(), "x.log", 300};
    int waits = 0;
    // The callback runs while RunTool waits, which is how the window is kept painted.
    const ToolRunResult result = RunTool(run, [&] { ++waits; });
    EXPECT_EQ(result.status, ToolRunResult::TimedOut);
    EXPECT_GT(waits, 0); // the window was kept painted meanwhile
}

TEST_F(BuildCommands, WorkingFolderWithoutSeparatorStillWorks) {
    // A separator is appended only when the path does not already end in one.
    EXPECT_EQ(WorkingFolder("/home/s/work"), "/home/s/work/");
    EXPECT_EQ(WorkingFolder("/home/s/work/"), "/home/s/work/");
    writeTool("mk", "printf 'ok\\n' > \"$2.log\"");
    BuildSource plain = source();
    plain.workingPath = m_work.toStdString(); // no trailing separator
    Assemble(plain, output, prompts);
    EXPECT_TRUE(QFile::exists(QDir(m_work).filePath("hello.asm")));
    EXPECT_EQ(output.rows().back(), (OutputLine{"", "ok"}));
}

TEST_F(BuildCommands, DosBoxMountsAPlainNameForAnyFolder) {
    // The working folder's special characters must not reach DOSBox's mount command, so a link
    // with a plain name is made for it.
    const DosBoxCommand command = DosBoxInFolder("dosbox", m_work.toStdString(), "HELLO.EXE");
    const std::string& mount = command.mountLink;
    ASSERT_FALSE(mount.empty());
    for (char c : mount)
        EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) ||
                    std::string("/_-.").find(c) != std::string::npos)
            << mount;
    // Canonical paths are compared, so the link must resolve to the working folder itself.
    EXPECT_EQ(QFileInfo(QString::fromStdString(mount)).canonicalFilePath(),
              QFileInfo(m_work).canonicalFilePath());
    // The arguments are three "-c" pairs: mount the folder as C:, switch to C:, run the program.
    const std::vector<std::string> expected = {
        "-c", "mount c " + mount, "-c", "c:", "-c", "HELLO.EXE"};
    EXPECT_EQ(command.arguments, expected);
    // Each run has a link of its own; removing it leaves the folder alone.
    const DosBoxCommand second = DosBoxInFolder("dosbox", m_work.toStdString(), {});
    EXPECT_NE(second.mountLink, mount);
    RemoveMountLink(command);
    RemoveMountLink(second);
    EXPECT_FALSE(QFileInfo(QString::fromStdString(mount)).isSymLink());
    EXPECT_FALSE(QFileInfo(QString::fromStdString(second.mountLink)).isSymLink());
    EXPECT_TRUE(QFileInfo(m_work).isDir());

    const QString plain = m_root.filePath("plain");
    ASSERT_TRUE(QDir().mkpath(plain));
    // A folder with a plain name is mounted directly, so there is no link, and removing an empty
    // link leaves the folder untouched.
    const DosBoxCommand direct = DosBoxInFolder("dosbox", plain.toStdString(), {});
    EXPECT_TRUE(direct.mountLink.empty());
    EXPECT_EQ(direct.arguments[1], "mount c " + plain.toStdString());
    RemoveMountLink(direct);
    EXPECT_TRUE(QFileInfo(plain).isDir());
}

TEST_F(BuildCommands, TheLinkOfARunGoesWhenDosBoxEnds) {
    // These are static because QCoreApplication keeps references to argc and argv for as long as
    // it exists.
    static int argc = 1;
    static char name[] = "build_tests";
    static char* argv[] = {name, nullptr};
    // Only one application object is ever created, however many tests run this code.
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv); // the event loop reports DOSBox's end
    // A stand-in DOSBox that notes whether drive C: leads to the folder.
    const QString seen = QDir(m_work).filePath("seen");
    // "${2#mount c }" strips the prefix from the second argument, leaving the path DOSBox was told
    // to mount. The 0.2 s sleep keeps the process alive past the start.
    writeTool("dosbox", "folder=\"${2#mount c }\"\n"
                        "[ -d \"$folder\" ] && echo linked > \"$folder/seen\"\n"
                        "sleep 0.2");
    const DosBoxCommand command = DosBoxInFolder(QDir(m_install).filePath("dosbox").toStdString(),
                                                 m_work.toStdString(), "HELLO.EXE");
    const QString link = QString::fromStdString(command.mountLink);
    ASSERT_TRUE(QFileInfo(link).isSymLink());
    ASSERT_TRUE(StartDosBox(command, m_work.toStdString()));
    // Events are processed for up to 20 seconds, because the link is only removed once the event
    // loop reports that the process ended.
    QDeadlineTimer patience(20000);
    while (QFileInfo(link).isSymLink() && !patience.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(readFile(seen), "linked\n");
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFileInfo(m_work).isDir());

    // A DOSBox that cannot start leaves no link behind either.
    const DosBoxCommand missing =
        DosBoxInFolder(m_root.filePath("no-dosbox").toStdString(), m_work.toStdString(), {});
    // A DOSBox binary that does not exist makes StartDosBox return false, and its link must
    // already be gone as well.
    EXPECT_FALSE(StartDosBox(missing, m_work.toStdString()));
    EXPECT_FALSE(QFileInfo(QString::fromStdString(missing.mountLink)).isSymLink());
}

TEST(DebugCommand, StartsTheDebuggerOnNameExeInTheWorkingFolder) {
    // The debugger comes from the install folder through ToolPath and runs hello.exe with
    // "--console". The working folder gets its trailing separator added.
    const DebugLaunch launch = DebugProgram("/opt/velkor", "/home/u/asm work", "hello");
    EXPECT_EQ(launch.program, ToolPath("/opt/velkor", "debug"));
    EXPECT_EQ(launch.arguments, (std::vector<std::string>{"--console", "hello.exe"}));
    EXPECT_EQ(launch.workingFolder, WorkingFolder("/home/u/asm work"));
    EXPECT_EQ(launch.title, "调试 - hello.exe");
    // The message shown when the debugger is missing must contain the full path that was tried.
    EXPECT_NE(DebuggerMissingText(launch.program).find(launch.program), std::string::npos);
}
