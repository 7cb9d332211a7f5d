// The wizard dialog on the offscreen platform: button states while a name is
// typed and pages change, the code-segment question, the folder button, the
// working-folder question at opening, "完成" with both confirmation answers,
// and the whole command from wizard to written file.
#include "wizard/widgets/wizard_dialog.h"

#include "../dressing/grab_check.h"
#include "navigation/navigation_model.h"
#include "settings/registry_key.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace velkor {
namespace {

class WizardDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        CRegistryKey::setStoreFile(m_dir.filePath("store.ini").toStdString());
        m_folder = QDir::toNativeSeparators(m_dir.path() + "/").toStdString();
        storeString("workingpath", m_folder);
        m_windows.chooseFolder = [this](QWidget*, const std::string& prompt,
                                        const std::string& start) {
            m_pickerCalls.push_back({prompt, start});
            return m_pickerAnswer;
        };
        m_windows.confirmNoCodeSegment = [this](QWidget*) { return m_agreeNoCode; };
        m_windows.confirmChoices = [this](QWidget*, const ConfirmationTexts& texts) {
            m_confirmed.push_back(texts);
            return m_acceptChoices;
        };
    }
    void TearDown() override { CRegistryKey::useDefaultStore(); }

    static void storeString(const char* name, const std::string& value) {
        CRegistryKey key;
        ASSERT_EQ(key.Open(), ERROR_SUCCESS);
        key.SetString(name, value.c_str());
    }
    static std::string storedString(const char* name) {
        CRegistryKey key;
        std::string value;
        if (key.Open() != ERROR_SUCCESS || key.GetString(name, value) != ERROR_SUCCESS)
            return "<missing>";
        return value;
    }

    template <typename T> static T* child(QWidget& dialog, const char* name) {
        T* widget = dialog.findChild<T*>(QString::fromUtf8(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    static std::string buttonStates(QWidget& dialog) {
        std::string states;
        for (const char* name : {"backButton", "nextButton", "finishButton"})
            states += child<QPushButton>(dialog, name)->isEnabled() ? '1' : '0';
        return states;
    }

    QTemporaryDir m_dir;
    std::string m_folder;
    WizardWindows m_windows;
    std::vector<std::pair<std::string, std::string>> m_pickerCalls;
    std::optional<std::string> m_pickerAnswer;
    bool m_agreeNoCode = false;
    bool m_acceptChoices = true;
    std::vector<ConfirmationTexts> m_confirmed;
};

TEST_F(WizardDialogTest, ButtonsFollowTheNameAndThePage) {
    CWizardDlg wizard(nullptr, 1, m_windows);
    wizard.show();
    EXPECT_EQ(wizard.windowTitle(), QStringLiteral("Velkor集成开发工具Wizard向导-- 第一步"));
    EXPECT_EQ(buttonStates(wizard), "000");
    auto* name = child<QLineEdit>(wizard, "fileNameEdit");
    QTest::keyClicks(name, "hello");
    EXPECT_EQ(child<QLineEdit>(wizard, "displayPathEdit")->text().toStdString(),
              m_folder + "hello");
    EXPECT_EQ(buttonStates(wizard), "011");

    QTest::mouseClick(child<QPushButton>(wizard, "nextButton"), Qt::LeftButton);
    EXPECT_EQ(wizard.currentPage(), 1);
    EXPECT_EQ(wizard.windowTitle(), QStringLiteral("Velkor集成开发工具Wizard向导-- 第二步"));
    EXPECT_EQ(buttonStates(wizard), "111");
    QTest::mouseClick(child<QPushButton>(wizard, "nextButton"), Qt::LeftButton);
    EXPECT_EQ(wizard.currentPage(), 2);
    EXPECT_EQ(buttonStates(wizard), "101");
    QTest::mouseClick(child<QPushButton>(wizard, "backButton"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(wizard, "backButton"), Qt::LeftButton);
    EXPECT_EQ(wizard.currentPage(), 0);
    EXPECT_EQ(buttonStates(wizard), "011");

    name->selectAll();
    QTest::keyClick(name, Qt::Key_Delete);
    EXPECT_EQ(buttonStates(wizard), "000");
}

TEST_F(WizardDialogTest, OpensWithTheFocusInTheNameField) {
    CWizardDlg wizard(nullptr, 1, m_windows);
    wizard.show();
    wizard.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&wizard));
    auto* name = child<QLineEdit>(wizard, "fileNameEdit");
    EXPECT_EQ(QApplication::focusWidget(), name);
    // Back on the first page, the name field has it again.
    QTest::keyClicks(name, "hello");
    QTest::mouseClick(child<QPushButton>(wizard, "nextButton"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(wizard, "backButton"), Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), name);
}

TEST_F(WizardDialogTest, FinishRightAfterTheNameUsesThePageTwoDefaultsAndConfirms) {
    storeString("codeseg", "CSEG");
    CWizardDlg wizard(nullptr, 0, m_windows);
    wizard.show();
    QTest::keyClicks(child<QLineEdit>(wizard, "fileNameEdit"), "hello");

    m_acceptChoices = false; // "再调整一下": the wizard stays where it was
    QTest::mouseClick(child<QPushButton>(wizard, "finishButton"), Qt::LeftButton);
    ASSERT_EQ(m_confirmed.size(), 1u);
    EXPECT_EQ(m_confirmed[0],
              (ConfirmationTexts{m_folder + "hello.Asm", "CSEG", "DATA_SEG", "STACK_SEG",
                                 "程序返回DOS将使用标准的 INT 21H 方式"}));
    EXPECT_TRUE(wizard.isVisible());
    EXPECT_EQ(wizard.currentPage(), 0);

    m_acceptChoices = true;
    QTest::mouseClick(child<QPushButton>(wizard, "finishButton"), Qt::LeftButton);
    EXPECT_EQ(wizard.result(), QDialog::Accepted);
    EXPECT_EQ(wizard.choices().path(), m_folder + "hello.Asm");
    EXPECT_EQ(wizard.choices().comments, 0);
    EXPECT_EQ(wizard.choices().codeName, "CSEG");
    // Missing names were written back with their defaults.
    EXPECT_EQ(storedString("stackseg"), "STACK_SEG");
}

TEST_F(WizardDialogTest, CodeSegmentQuestionKeepsOrDropsTheSegment) {
    CWizardDlg wizard(nullptr, 1, m_windows);
    wizard.show();
    QTest::keyClicks(child<QLineEdit>(wizard, "fileNameEdit"), "prog");
    QTest::mouseClick(child<QPushButton>(wizard, "nextButton"), Qt::LeftButton);
    auto* code = child<QCheckBox>(wizard, "codeBox");
    auto* codeName = child<QLineEdit>(wizard, "codeNameEdit");

    m_agreeNoCode = false;
    code->click();
    EXPECT_TRUE(code->isChecked());
    EXPECT_TRUE(codeName->isEnabled());

    m_agreeNoCode = true;
    code->click();
    EXPECT_FALSE(code->isChecked());
    EXPECT_FALSE(codeName->isEnabled());

    child<QCheckBox>(wizard, "dataBox")->click();
    EXPECT_FALSE(child<QLineEdit>(wizard, "dataNameEdit")->isEnabled());
    child<QRadioButton>(wizard, "retReturnRadio")->click();
    QTest::mouseClick(child<QPushButton>(wizard, "finishButton"), Qt::LeftButton);
    ASSERT_EQ(m_confirmed.size(), 1u);
    EXPECT_EQ(m_confirmed[0].codeSegment, "无代码段");
    EXPECT_EQ(m_confirmed[0].dataSegment, "无数据段");
    EXPECT_EQ(m_confirmed[0].returnMethod, "程序返回DOS将使用经典的 RET 方式");
    EXPECT_EQ(wizard.choices().returnMethod, 1);
}

TEST_F(WizardDialogTest, FolderButtonCancelKeepsFolderAndNameAPickShowsTheFolder) {
    CWizardDlg wizard(nullptr, 1, m_windows);
    wizard.show();
    QTest::keyClicks(child<QLineEdit>(wizard, "fileNameEdit"), "a");
    auto* display = child<QLineEdit>(wizard, "displayPathEdit");

    m_pickerAnswer = std::nullopt;
    QTest::mouseClick(child<QPushButton>(wizard, "browseButton"), Qt::LeftButton);
    ASSERT_EQ(m_pickerCalls.size(), 1u);
    EXPECT_EQ(m_pickerCalls[0], std::make_pair(std::string("请选择文件的目录"), m_folder + "a"));
    EXPECT_EQ(display->text().toStdString(), m_folder + "a");

    const std::string other = QDir::toNativeSeparators(m_dir.path() + "/sub").toStdString();
    m_pickerAnswer = other;
    QTest::mouseClick(child<QPushButton>(wizard, "browseButton"), Qt::LeftButton);
    EXPECT_EQ(display->text().toStdString(), withTrailingSeparator(other));
    QTest::keyClicks(child<QLineEdit>(wizard, "fileNameEdit"), "b");
    EXPECT_EQ(display->text().toStdString(), withTrailingSeparator(other) + "ab");
}

TEST_F(WizardDialogTest, MissingWorkingFolderIsAskedForWhileTheWizardOpens) {
    QFile::remove(m_dir.filePath("store.ini"));
    const std::string picked = QDir::toNativeSeparators(m_dir.path()).toStdString();
    m_pickerAnswer = picked;
    CWizardDlg wizard(nullptr, 1, m_windows);
    ASSERT_EQ(m_pickerCalls.size(), 1u);
    EXPECT_EQ(m_pickerCalls[0].first, kWorkingPathPrompt);
    EXPECT_EQ(child<QLineEdit>(wizard, "displayPathEdit")->text().toStdString(),
              withTrailingSeparator(picked));
    EXPECT_EQ(storedString("workingpath"), withTrailingSeparator(picked));
}

TEST_F(WizardDialogTest, ConfirmationDialogShowsTheFiveTexts) {
    CWizardConfirmDlg confirm(nullptr, {"/w/x.Asm", "C", "D", "无堆栈段", "R"});
    EXPECT_EQ(confirm.windowTitle(), QStringLiteral("请确认新文件及将生成的代码信息"));
    EXPECT_EQ(child<QLabel>(confirm, "pathText")->text(), "/w/x.Asm");
    EXPECT_EQ(child<QLabel>(confirm, "stackText")->text(), QStringLiteral("无堆栈段"));
    EXPECT_EQ(child<QLabel>(confirm, "codeText")->text(), "C");
    EXPECT_TRUE(child<QPushButton>(confirm, "acceptButton")->isDefault());
}

TEST_F(WizardDialogTest, CommandWritesTheSkeletonFillsTheTreeAndOpensTheFile) {
    AppSettings settings;
    NavigationModel tree;
    std::vector<std::string> opened;
    QTimer::singleShot(0, [] {
        QWidget* wizard = QApplication::activeModalWidget();
        ASSERT_NE(wizard, nullptr);
        QTest::keyClicks(wizard->findChild<QLineEdit*>("fileNameEdit"), "first");
        wizard->findChild<QPushButton*>("finishButton")->click();
    });
    const bool ok = RunProgramWizard(
        nullptr, &tree, settings, [&](const std::string& path) { opened.push_back(path); },
        m_windows);
    EXPECT_TRUE(ok);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], m_folder + "first.Asm");
    QFile file(QString::fromStdString(opened[0]));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().size(), 1495);
    EXPECT_EQ(tree.groups()[NavigationModel::Procedures].items.size(), 1u);
}

TEST_F(WizardDialogTest, CancelWritesNothing) {
    AppSettings settings;
    bool opened = false;
    QTimer::singleShot(0, [] {
        QApplication::activeModalWidget()->findChild<QPushButton*>("cancelButton")->click();
    });
    EXPECT_FALSE(RunProgramWizard(
        nullptr, nullptr, settings, [&](const std::string&) { opened = true; }, m_windows));
    EXPECT_FALSE(opened);
}

TEST_F(WizardDialogTest, PagesAsAPersonSeesThem) {
    CWizardDlg wizard(nullptr, 1, m_windows);
    wizard.show();
    QTest::keyClicks(wizard.findChild<QLineEdit*>("fileNameEdit"), "hello");
    for (int page = 0; page < 3; ++page) {
        GrabAndCheckTexts(wizard, QString("/tmp/velkor_wizard_page%1.png").arg(page + 1));
        wizard.findChild<QPushButton*>("nextButton")->click();
    }
    CWizardConfirmDlg confirm(nullptr, MakeConfirmationTexts(WizardChoices{m_folder, "hello.Asm"}));
    confirm.show();
    GrabAndCheckTexts(confirm, "/tmp/velkor_wizard_confirm.png");
}

} // namespace
} // namespace velkor
