// The application's documents in the real main window: Save writes the file
// the student opened, whatever its letter case; a file already open is not
// opened a second time under another name (one of the two would go stale);
// assembling the wizard's NAME.Asm with the real tools leaves no second source.
#include "../mainwnd/widget_fixture.h"
#include "app/widgets/command_bindings.h"
#include "base/commands.h"
#include "editor/widgets/editor_view.h"

#include <QCoreApplication>

#include <QFile>
#include <QTest>
#include <Qsci/qsciscintilla.h>

namespace velkor {
namespace {

using DocumentsTest = FrameTest;

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

TEST_F(DocumentsTest, SaveWritesTheOpenedFileWhateverItsLetterCase) {
    writeFile(path("NAME.Asm"), "        MOV AX,BX\r\n");
    makeFrame();
    ASSERT_TRUE(m_documents->OpenDocumentFile(path("NAME.Asm").toStdString()));
    settle();
    CBrannockView& view = *m_frame->activeView();
    view.editorWidget().setFocus();
    QTest::keyClicks(&view.editorWidget(), "X");
    m_frame->actions().action(cmd::ID_FILE_SAVE)->trigger();

    EXPECT_EQ(readFile(path("NAME.Asm")), "X        MOV AX,BX\r\n");
    EXPECT_EQ(QDir(m_dir.path()).entryList({"*.asm", "*.Asm", "*.ASM"}, QDir::Files | QDir::Hidden),
              QStringList{"NAME.Asm"})
        << "no twin in other letters appears";
    EXPECT_EQ(view.windowTitle(), "NAME.Asm");
    EXPECT_EQ(OpenProfile()->value("Recent File List/File1").toString(), path("NAME.Asm"));
}

TEST_F(DocumentsTest, AFileAlreadyOpenIsNotOpenedAgainUnderAnotherName) {
    writeFile(path("hello.asm"), "        MOV AX,BX\r\n");
    ASSERT_TRUE(QFile::link(path("hello.asm"), path("alias.asm")));
    makeFrame();
    for (const QString& name :
         {path("hello.asm"), path("hello"), m_dir.path() + "/./hello.asm", path("alias.asm")}) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(m_documents->OpenDocumentFile(name.toStdString()));
        settle();
        EXPECT_EQ(m_frame->children().size(), 1);
    }
}

TEST_F(DocumentsTest, AssemblingTheWizardsFileLeavesOneSourceOfItsName) {
    writeFile(path("LAB1.Asm"), "CODE_SEG  SEGMENT\r\n"
                                "          ASSUME CS:CODE_SEG\r\n"
                                "START:    MOV AX,4C00H\r\n"
                                "          INT 21H\r\n"
                                "CODE_SEG  ENDS\r\n"
                                "          END START\r\n");
    makeFrame();
    BindDialogAndToolCommands(*m_frame, *m_documents);
    ASSERT_TRUE(m_documents->OpenDocumentFile(path("LAB1.Asm").toStdString()));
    settle();
    m_frame->actions().action(cmd::ID_ASSEMBLE)->trigger();

    ASSERT_FALSE(m_frame->output().rows().empty());
    EXPECT_EQ(m_frame->output().rows().back().column1, "  0 Severe  Errors");
    EXPECT_TRUE(QFile::exists(path("lab1.obj"))) << "the tools ran under the build name";
    EXPECT_EQ(QDir(m_dir.path()).entryList({"*.asm", "*.Asm", "*.ASM"}, QDir::Files),
              QStringList{"LAB1.Asm"});
}

} // namespace
} // namespace velkor
