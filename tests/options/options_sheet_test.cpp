// The options sheet on the offscreen platform: the tree and the first page,
// edits carried across page switches, OK storing and telling the editor,
// Cancel discarding, the refused undo count keeping its page open, the keys
// (Enter, Escape, Alt+F4), the size around the largest page, the banner.
#include "options/widgets/options_sheet.h"

#include "../dressing/grab_check.h"
#include "options/sheet_layout.h"
#include "settings/app_settings.h"
#include "settings/registry_key.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace velkor {
namespace {

class NoAsker : public WorkingFolderAsker {
public:
    std::optional<std::string> askWorkingFolder(const std::string&, const std::string&) override {
        return std::nullopt;
    }
};

class OptionsSheetTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        CRegistryKey::setStoreFile(m_dir.filePath("store.ini").toStdString());
        m_windows.refuseValue = [this](QWidget*, const std::string& message) {
            m_refusals.push_back(message);
        };
        m_windows.chooseFolder = [this](QWidget*, const std::string&, const std::string& start) {
            m_pickerStarts.push_back(start);
            return m_pickerAnswer;
        };
    }
    void TearDown() override { CRegistryKey::useDefaultStore(); }

    // The program's sheet over `settings`, shown.
    std::unique_ptr<COptionsSheet> makeSheet(const AppSettings& settings) {
        auto sheet = std::make_unique<COptionsSheet>();
        sheet->workSettings() = settings;
        sheet->AddPage(kEditorPageTitle, 0, "与编辑器相关的选项设置",
                       new CEditorOptionsPage(sheet.get(), m_windows));
        sheet->AddPage(kIndentPageTitle, 1, "与自动缩进相关的选项设置",
                       new CIndentOptionsPage(sheet.get()));
        sheet->AddPage(kCasePageTitle, 2, "与语法识别相关的选项设置",
                       new CCaseOptionsPage(sheet.get()));
        sheet->AddPage(kWizardPageTitle, 1, "修改汇编生成向导的缺省值",
                       new CWizardOptionsPage(sheet.get()));
        sheet->SetupFrame();
        sheet->show();
        QApplication::processEvents();
        return sheet;
    }
    static QTreeWidgetItem* item(COptionsSheet& sheet, const char* title) {
        const auto found = sheet.tree()->findItems(QString::fromUtf8(title),
                                                   Qt::MatchExactly | Qt::MatchRecursive);
        EXPECT_EQ(found.size(), 1) << title;
        return found.value(0);
    }
    static void select(COptionsSheet& sheet, const char* title) {
        sheet.tree()->setCurrentItem(item(sheet, title));
    }
    template <typename T> static T* child(QWidget& sheet, const char* name) {
        T* widget = sheet.findChild<T*>(QString::fromUtf8(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    static QWidget* shownPage(COptionsSheet& sheet) {
        return sheet.findChild<QStackedWidget*>()->currentWidget();
    }

    QTemporaryDir m_dir;
    OptionsWindows m_windows;
    std::vector<std::string> m_refusals;
    std::vector<std::string> m_pickerStarts;
    std::optional<std::string> m_pickerAnswer;
};

TEST_F(OptionsSheetTest, OpensOnTheEditorPageWithTheTreeOfFourPages) {
    auto sheet = makeSheet(AppSettings{});
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Velkor 常用选项设置"));
    QTreeWidget* tree = sheet->tree();
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("编辑器设定"));
    EXPECT_EQ(tree->topLevelItem(1)->text(0), QStringLiteral("VelkorWizard"));
    ASSERT_EQ(tree->topLevelItem(0)->childCount(), 2);
    EXPECT_EQ(tree->topLevelItem(0)->child(0)->text(0), QStringLiteral("自动缩进"));
    EXPECT_EQ(tree->topLevelItem(0)->child(1)->text(0), QStringLiteral("语法识别"));
    EXPECT_TRUE(tree->topLevelItem(0)->isExpanded());
    EXPECT_EQ(tree->currentItem(), tree->topLevelItem(0));
    EXPECT_EQ(shownPage(*sheet)->objectName(), "editorPage");
    EXPECT_EQ(sheet->banner()->title(), QStringLiteral("编辑器设定"));
    EXPECT_EQ(sheet->banner()->description(), QStringLiteral("与编辑器相关的选项设置"));
}

TEST_F(OptionsSheetTest, EditsSurvivePageSwitchesAndReachTheWorkingCopyOnOk) {
    AppSettings settings;
    settings.m_strCodeSeg = "CSEG";
    auto sheet = makeSheet(settings);
    child<QCheckBox>(*sheet, "hideBarsBox")->setChecked(false);
    select(*sheet, "VelkorWizard");
    EXPECT_EQ(shownPage(*sheet)->objectName(), "wizardPage");
    auto* code = child<QLineEdit>(*sheet, "codeNameEdit");
    EXPECT_EQ(code->text(), "CSEG");
    code->setText("MYCODE");
    select(*sheet, "编辑器设定");
    EXPECT_FALSE(child<QCheckBox>(*sheet, "hideBarsBox")->isChecked());
    child<QLineEdit>(*sheet, "undoStepsEdit")->setText("250");
    child<QPushButton>(*sheet, "okButton")->click();
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
    AppSettings expected = settings;
    expected.m_bHideAll = 0;
    expected.m_strCodeSeg = "MYCODE";
    expected.m_nUndoNum = 250;
    EXPECT_EQ(sheet->workSettings(), expected);
}

TEST_F(OptionsSheetTest, UnvisitedIndentPageKeepsANegativeSpacingAVisitShowsTheDefault) {
    AppSettings settings;
    settings.m_nAutoSpace1 = -1;
    settings.m_nAutoSpace2 = 40;
    {
        auto sheet = makeSheet(settings);
        child<QPushButton>(*sheet, "okButton")->click();
        EXPECT_EQ(sheet->workSettings().m_nAutoSpace1, -1);
    }
    auto sheet = makeSheet(settings);
    select(*sheet, "自动缩进");
    EXPECT_EQ(child<QSlider>(*sheet, "spacingTwoSlider")->value(), 30);
    EXPECT_EQ(child<QLabel>(*sheet, "spacingTwoText")->text(), "40");
    child<QPushButton>(*sheet, "okButton")->click();
    EXPECT_EQ(sheet->workSettings().m_nAutoSpace1, 14);
    EXPECT_EQ(sheet->workSettings().m_nAutoSpace2, 40);
}

TEST_F(OptionsSheetTest, UndoCountBelowFiveIsRefusedAndThePageStaysOpen) {
    auto sheet = makeSheet(AppSettings{});
    auto* steps = child<QLineEdit>(*sheet, "undoStepsEdit");
    steps->setText("3");
    select(*sheet, "语法识别");
    ASSERT_EQ(m_refusals.size(), 1u);
    EXPECT_EQ(m_refusals[0], "请输入一个介于 5 和 4294967295 之间的整数。");
    EXPECT_EQ(shownPage(*sheet)->objectName(), "editorPage");
    EXPECT_EQ(sheet->tree()->currentItem()->text(0), QStringLiteral("编辑器设定"));

    child<QPushButton>(*sheet, "okButton")->click();
    EXPECT_EQ(m_refusals.size(), 2u);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->workSettings().m_nUndoNum, 100);

    steps->setText("5");
    child<QPushButton>(*sheet, "okButton")->click();
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
    EXPECT_EQ(sheet->workSettings().m_nUndoNum, 5);
}

TEST_F(OptionsSheetTest, UnlimitedUndoDisablesTheCountButKeepsIt) {
    auto sheet = makeSheet(AppSettings{});
    child<QRadioButton>(*sheet, "unlimitedUndoRadio")->click();
    EXPECT_FALSE(child<QLineEdit>(*sheet, "undoStepsEdit")->isEnabled());
    child<QPushButton>(*sheet, "okButton")->click();
    EXPECT_EQ(sheet->workSettings().m_bUndoLimit, 0);
    EXPECT_EQ(sheet->workSettings().m_nUndoNum, 100);
}

TEST_F(OptionsSheetTest, FolderButtonAddsTheSeparatorAndShowsTheMembersAgain) {
    AppSettings settings;
    settings.m_strWorkingPath = "/old/";
    auto sheet = makeSheet(settings);
    child<QCheckBox>(*sheet, "hideBarsBox")->setChecked(false); // not read yet
    m_pickerAnswer = "/new/place";
    child<QPushButton>(*sheet, "browseButton")->click();
    EXPECT_EQ(m_pickerStarts, std::vector<std::string>{"/old/"});
    EXPECT_EQ(child<QLineEdit>(*sheet, "workingPathEdit")->text(), "/new/place/");
    EXPECT_TRUE(child<QCheckBox>(*sheet, "hideBarsBox")->isChecked());
}

TEST_F(OptionsSheetTest, CaseBoxesEnableTheirRadiosWhichKeepTheirValue) {
    AppSettings settings;
    settings.m_nConstUpper = 1;
    auto sheet = makeSheet(settings);
    select(*sheet, "语法识别");
    auto* box = child<QCheckBox>(*sheet, "instructionBox");
    box->click();
    EXPECT_FALSE(child<QRadioButton>(*sheet, "instructionLowerRadio")->isEnabled());
    child<QPushButton>(*sheet, "okButton")->click();
    EXPECT_EQ(sheet->workSettings().m_bCaseConst, 0);
    EXPECT_EQ(sheet->workSettings().m_nConstUpper, 1);
}

TEST_F(OptionsSheetTest, EnterOnCancelIsOkEscapeIsCancelAltF4DoesNothing) {
    {
        auto sheet = makeSheet(AppSettings{});
        auto* cancel = child<QPushButton>(*sheet, "cancelButton");
        cancel->setFocus();
        QTest::keyClick(cancel, Qt::Key_Return);
        EXPECT_EQ(sheet->result(), QDialog::Accepted);
    }
    {
        auto sheet = makeSheet(AppSettings{});
        QTest::keyClick(child<QLineEdit>(*sheet, "workingPathEdit"), Qt::Key_Escape);
        EXPECT_FALSE(sheet->isVisible());
        EXPECT_EQ(sheet->result(), QDialog::Rejected);
    }
    auto sheet = makeSheet(AppSettings{});
    sheet->close();
    EXPECT_TRUE(sheet->isVisible());
}

TEST_F(OptionsSheetTest, TabRunsTreePageOkCancel) {
    auto sheet = makeSheet(AppSettings{});
    QApplication::setActiveWindow(sheet.get());
    sheet->tree()->setFocus();
    QTest::keyClick(sheet->tree(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "hideBarsBox");
    sheet->tree()->setFocus();
    QTest::keyClick(sheet->tree(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "runInDosBoxRadio");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "okButton");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "cancelButton");
}

TEST_F(OptionsSheetTest, SizeFollowsTheLargestPageAndTheBannerKeepsMoving) {
    auto sheet = makeSheet(AppSettings{});
    const QSize page = sheet->findChild<QStackedWidget*>()->size();
    // 148 with the 100-pixel tree; the tree widens when a title needs it.
    EXPECT_GE(sheet->tree()->width(), 100);
    EXPECT_EQ(sheet->size(), page + QSize(48 + sheet->tree()->width(), 110));
    EXPECT_EQ(child<QPushButton>(*sheet, "okButton")->geometry(),
              QRect(sheet->width() - 240, 48 + page.height() + 16, 100, 30));
    EXPECT_EQ(child<QPushButton>(*sheet, "cancelButton")->x(), sheet->width() - 124);
    const auto before = sheet->banner()->gradient();
    QTest::qWait(3 * kBannerTickMilliseconds);
    EXPECT_NE(sheet->banner()->gradient(), before);
}

TEST_F(OptionsSheetTest, CommandStoresOnOkAndTellsTheEditor) {
    NoAsker asker;
    MainFrameSettings frame(asker);
    frame.m_settings.m_strWorkingPath = "/w/";
    std::vector<bool> told;
    QTimer::singleShot(0, [] {
        QWidget* sheet = QApplication::activeModalWidget();
        ASSERT_NE(sheet, nullptr);
        sheet->findChild<QRadioButton*>("runInDosBoxRadio")->click();
        auto* tree = sheet->findChild<QTreeWidget*>("pageTree");
        tree->setCurrentItem(tree->topLevelItem(0)->child(1));
        sheet->findChild<QCheckBox*>("registerBox")->click();
        sheet->findChild<QPushButton*>("okButton")->click();
    });
    EXPECT_TRUE(RunOptionsSheet(
        nullptr, frame, [&](const AppSettings&, bool caseChanged) { told.push_back(caseChanged); },
        m_windows));
    EXPECT_EQ(frame.m_settings.m_bCaseRegister, 0);
    EXPECT_EQ(frame.m_settings.m_nRunTarget, kRunInDosBox);
    EXPECT_EQ(told, std::vector<bool>{true});
    CRegistryKey key;
    int stored = -1;
    ASSERT_EQ(key.Open(), ERROR_SUCCESS);
    ASSERT_EQ(key.GetDword("changecaseregister", stored), ERROR_SUCCESS);
    EXPECT_EQ(stored, 0);
    ASSERT_EQ(key.GetDword("runtarget", stored), ERROR_SUCCESS);
    EXPECT_EQ(stored, kRunInDosBox);

    // The next start reads the choice back, and the page shows it.
    MainFrameSettings next(asker);
    next.LoadSettings(1);
    EXPECT_EQ(next.m_settings.m_nRunTarget, kRunInDosBox);
    auto sheet = makeSheet(next.m_settings);
    EXPECT_TRUE(child<QRadioButton>(*sheet, "runInDosBoxRadio")->isChecked());
    EXPECT_FALSE(child<QRadioButton>(*sheet, "runInMachineRadio")->isChecked());
}

TEST_F(OptionsSheetTest, CommandCancelChangesNothing) {
    NoAsker asker;
    MainFrameSettings frame(asker);
    const AppSettings before = frame.m_settings;
    bool told = false;
    QTimer::singleShot(0, [] {
        QWidget* sheet = QApplication::activeModalWidget();
        sheet->findChild<QCheckBox*>("hideBarsBox")->click();
        sheet->findChild<QPushButton*>("cancelButton")->click();
    });
    EXPECT_FALSE(RunOptionsSheet(
        nullptr, frame, [&](const AppSettings&, bool) { told = true; }, m_windows));
    EXPECT_EQ(frame.m_settings, before);
    EXPECT_FALSE(told);
}

TEST_F(OptionsSheetTest, PagesAsAPersonSeesThem) {
    auto sheet = makeSheet(AppSettings{});
    const char* titles[] = {"编辑器设定", "自动缩进", "语法识别", "VelkorWizard"};
    for (int i = 0; i < 4; ++i) {
        select(*sheet, titles[i]);
        GrabAndCheckTexts(*sheet, QString("/tmp/velkor_options_page%1.png").arg(i + 1));
    }
}

} // namespace
} // namespace velkor
