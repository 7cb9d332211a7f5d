// The source document on the real editor: GBK bytes in and out unchanged,
// the save path rules, saves that go to the opened file and fail without
// harm, the build name after a save, and the save question only after an edit.
#include "app/widgets/source_document.h"

#include "base/source_file.h"
#include "full_disk.h"

#include "editor/widgets/editor_view.h"
#include "settings/app_settings.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <Qsci/qsciscintilla.h>

#include <gtest/gtest.h>

namespace velkor {
namespace {

// Never destroyed: the editor's static caches must not outlive it at exit.
QApplication& application() {
    static int argc = 1;
    static char name[] = "app_widget_tests";
    static char* argv[] = {name, nullptr};
    static auto* app = new QApplication(argc, argv);
    return *app;
}

std::string readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll().toStdString();
}

class SourceDocumentTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { application(); }

    void SetUp() override {
        m_view = new CBrannockView;
        m_view->setMessagePresenter([](const QString&) {});
        m_document = std::make_unique<CBrannockDoc>(m_view);
    }
    void TearDown() override {
        m_document.reset();
        delete m_view;
    }

    QString write(const QString& name, const std::string& bytes) {
        QFile file(m_dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
        return file.fileName();
    }

    // Answers the next message box with `button` and notes that one appeared.
    void answerNextBox(QMessageBox::StandardButton button) {
        m_answer = button;
        QObject::disconnect(&m_watch, nullptr, nullptr, nullptr);
        QObject::connect(&m_watch, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                m_boxShown = true;
                box->done(m_answer);
            }
        });
        m_watch.start(20);
    }

    QTemporaryDir m_dir;
    CBrannockView* m_view = nullptr;
    std::unique_ptr<CBrannockDoc> m_document;
    EditorSettings m_settings = EditorSettingsFrom(AppSettings{});
    bool m_boxShown = false;
    QMessageBox::StandardButton m_answer = QMessageBox::Ok;
    QTimer m_watch;
};

TEST_F(SourceDocumentTest, GbkSourceRoundTripsByteForByte) {
    // "; 你好" in GBK, a raw byte that is no GBK character, CR LF line ends.
    const std::string bytes = "; \xC4\xE3\xBA\xC3\r\nMSG DB 'x\x80y'\r\n        MOV AX,BX\r\n";
    const QString path = write("gbk.asm", bytes);
    ASSERT_TRUE(m_document->OnOpenDocument(path.toStdString(), m_settings));
    EXPECT_EQ(m_view->text(), bytes);
    EXPECT_TRUE(m_view->editorWidget().text().contains(QStringLiteral("你好")));
    ASSERT_TRUE(m_document->OnSaveDocument(m_dir.filePath("copy.asm").toStdString()));
    EXPECT_EQ(readAll(m_dir.filePath("copy.asm")), bytes);
}

TEST_F(SourceDocumentTest, SavingUnderANewNameAddsTheExtensionAndSetsTheBuildName) {
    m_document->OnNewDocument("Pollex1", m_settings);
    EXPECT_EQ(m_view->buildName(), "pollex1");
    ASSERT_TRUE(m_document->OnSaveDocument(m_dir.filePath("Test.ASM").toStdString()));
    // Letter case is kept where file names keep it: the name the user typed.
    const QString written = kFileNamesIgnoreCase ? "test.asm" : "Test.ASM";
    EXPECT_EQ(readAll(m_dir.filePath(written)), "") << "an empty document saves as 0 bytes";
    EXPECT_EQ(m_view->buildName(), "test");
    EXPECT_EQ(m_document->title(), written.toStdString());
    ASSERT_TRUE(m_document->OnSaveDocument(m_dir.filePath("Prog").toStdString()));
    EXPECT_EQ(m_document->title(), "Prog.asm");
}

// Whatever its name, the file the user opened is the file a save writes: no
// twin in other letters or with another extension appears beside it, and the
// opened file is never left with the old text.
TEST_F(SourceDocumentTest, ADocumentSavesToTheFileItWasOpenedFrom) {
    for (const char* name : {"NAME.Asm", "Lab2.ASM", "plain", "upper.asm"}) {
        SCOPED_TRACE(name);
        QTemporaryDir dir;
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("        MOV AX,BX\r\n");
        file.close();
        auto* view = new CBrannockView;
        view->setMessagePresenter([](const QString&) {});
        CBrannockDoc document(view);
        ASSERT_TRUE(document.OnOpenDocument(file.fileName().toStdString(), m_settings));
        view->show();
        view->editorWidget().setFocus();
        QTest::keyClicks(&view->editorWidget(), "X");
        ASSERT_TRUE(document.isModified());

        ASSERT_TRUE(document.DoFileSave());
        EXPECT_EQ(readAll(file.fileName()), "X        MOV AX,BX\r\n");
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});
        EXPECT_EQ(document.title(), name);
        EXPECT_FALSE(document.isModified());
        delete view;
    }
}

TEST_F(SourceDocumentTest, AFailedSaveKeepsTheOldFileAndTheDocumentModified) {
    const QString path = write("prog.asm", "        MOV AX,BX\r\n");
    ASSERT_TRUE(m_document->OnOpenDocument(path.toStdString(), m_settings));
    m_view->show();
    m_view->editorWidget().setFocus();
    QTest::keyClicks(&m_view->editorWidget(), "X");
    {
        testing::FullDisk disk;
        answerNextBox(QMessageBox::Ok);
        EXPECT_FALSE(m_document->DoFileSave());
    }
    EXPECT_TRUE(m_boxShown) << "the user is told";
    EXPECT_EQ(readAll(path), "        MOV AX,BX\r\n");
    EXPECT_TRUE(m_document->isModified());
    m_boxShown = false;
    answerNextBox(QMessageBox::Cancel);
    EXPECT_FALSE(m_document->SaveModified()) << "closing still asks about the unsaved text";
    EXPECT_TRUE(m_boxShown);
}

TEST_F(SourceDocumentTest, SaveQuestionOnlyAfterARealEdit) {
    const QString path = write("plain.asm", "        MOV AX,BX\r\n");
    ASSERT_TRUE(m_document->OnOpenDocument(path.toStdString(), m_settings));
    EXPECT_TRUE(m_document->SaveModified()) << "opened, never edited: no question";

    m_view->show();
    m_view->editorWidget().setFocus();
    QTest::keyClicks(&m_view->editorWidget(), "X");
    ASSERT_NE(m_view->editKind(), 0);
    answerNextBox(QMessageBox::Cancel);
    EXPECT_FALSE(m_document->SaveModified()) << "cancel keeps the document open";
    EXPECT_TRUE(m_boxShown);

    m_boxShown = false;
    answerNextBox(QMessageBox::Yes);
    EXPECT_TRUE(m_document->SaveModified());
    EXPECT_EQ(readAll(path), "X        MOV AX,BX\r\n");
    m_boxShown = false;
    EXPECT_TRUE(m_document->SaveModified()) << "saved: nothing left to ask about";
    EXPECT_FALSE(m_boxShown);
}

TEST_F(SourceDocumentTest, MissingFileFailsAfterTheNotFoundMessage) {
    answerNextBox(QMessageBox::Ok);
    EXPECT_FALSE(m_document->OnOpenDocument(m_dir.filePath("none.asm").toStdString(), m_settings));
    EXPECT_TRUE(m_boxShown);
}

} // namespace
} // namespace velkor
