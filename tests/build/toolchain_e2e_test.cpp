// The build loop through the real tools: assemble a source with a mistake,
// find the row that leads back to it, fix it, assemble and link, then run the
// program in DOSBox (headless) through the run command's own launcher and read
// what it printed.
#include "build/build_commands.h"
#include "build/dosbox_launcher.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace velkor;

namespace {

struct RecordingPrompts : BuildPrompts {
    std::vector<std::string> captions;
    void warning(const std::string& caption, const std::string&) override {
        captions.push_back(caption);
    }
};

const char* kProgram = "STACK_SEG SEGMENT STACK\r\n"
                       "          DW 64 DUP(?)\r\n"
                       "STACK_SEG ENDS\r\n"
                       "DATA_SEG  SEGMENT\r\n"
                       "MSG       DB 'Hello from Velkor',0DH,0AH,'$'\r\n"
                       "DATA_SEG  ENDS\r\n"
                       "CODE_SEG  SEGMENT\r\n"
                       "          ASSUME CS:CODE_SEG,DS:DATA_SEG,SS:STACK_SEG\r\n"
                       "START:    MOV AX,DATA_SEG\r\n"
                       "          MOV DS,AX\r\n"
                       "          LEA DX,MSG\r\n"
                       "          MOV AH,9\r\n"
                       "          INT 21H\r\n"
                       "          MOV AX,4C00H\r\n"
                       "          INT 21H\r\n"
                       "CODE_SEG  ENDS\r\n"
                       "          END START\r\n";

} // namespace

TEST(Toolchain, AssembleFixLinkAndRunInDosBox) {
    const char* bin = std::getenv("VELKOR_BIN_DIR");
    ASSERT_NE(bin, nullptr);
    QTemporaryDir root;
    // A working folder with a blank and Chinese in its name.
    const QString work = root.filePath("工作 目录");
    ASSERT_TRUE(QDir().mkpath(work));

    std::string broken = kProgram;
    broken.replace(broken.find("LEA DX,MSG"), 10, "LEA DX,MSX");
    BuildSource source{broken, "hello", work.toStdString(), bin};
    OutputModel output;
    RecordingPrompts prompts;
    Assemble(source, output, prompts);
    ASSERT_TRUE(prompts.captions.empty());
    bool located = false;
    for (const OutputLine& row : output.rows())
        located = located || row.column0.starts_with("(11):");
    EXPECT_TRUE(located) << "no row leads to line 11";
    EXPECT_FALSE(QFile::exists(QDir(work).filePath("hello.obj")));

    source.text = kProgram;
    Assemble(source, output, prompts);
    Link(source, output, prompts);
    ASSERT_TRUE(prompts.captions.empty());
    ASSERT_TRUE(QFile::exists(QDir(work).filePath("hello.exe")));

    const std::optional<std::string> dosBox = FindDosBox();
    ASSERT_TRUE(dosBox) << DosBoxMissingText();
    const DosBoxCommand command =
        DosBoxInFolder(*dosBox, work.toStdString(), "HELLO.EXE > OUT.TXT", true);
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("SDL_VIDEODRIVER", "dummy");
    environment.insert("SDL_AUDIODRIVER", "dummy");
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(root.path());
    QStringList arguments;
    for (const std::string& argument : command.arguments)
        arguments << QString::fromStdString(argument);
    process.start(QString::fromStdString(command.program), arguments);
    ASSERT_TRUE(process.waitForStarted());
    const bool finished = process.waitForFinished(60000);
    RemoveMountLink(command);
    if (!finished) {
        process.kill();
        FAIL() << "DOSBox did not finish";
    }
    QFile printed(QDir(work).filePath("OUT.TXT"));
    ASSERT_TRUE(printed.open(QIODevice::ReadOnly));
    EXPECT_EQ(printed.readAll().toStdString(), "Hello from Velkor\r\n");
}
