// The colour scheme dialog on the offscreen platform: loading the scheme into
// the rows, OK writing it back, the bold warning and its Cancel, Cancel
// leaving the scheme alone, and the swatch combo's items.
#include "colourdlg/widgets/colour_scheme_dialog.h"

#include "../dressing/grab_check.h"
#include "settings/registry_key.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace velkor {
namespace {

class ColourDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        CRegistryKey::setStoreFile(m_dir.filePath("store.ini").toStdString());
        *m_scheme.colourClass(1) = {0xFF0000, 0, 0};
        *m_scheme.colourClass(2) = {0x00C000, 0, 1};
    }
    void TearDown() override { CRegistryKey::useDefaultStore(); }

    void clickOk(CColorSelDlg& dialog) { dialog.findChild<QPushButton*>("okButton")->click(); }

    QTemporaryDir m_dir;
    ColourScheme m_scheme;
    int m_warnings = 0;
    bool m_keepBold = true;
    std::function<bool(QWidget*)> confirm() {
        return [this](QWidget*) {
            ++m_warnings;
            return m_keepBold;
        };
    }
};

TEST_F(ColourDialogTest, ShowsTheSchemeAndWritesTheEditedRowsOnOk) {
    CColorSelDlg dialog(nullptr, m_scheme, confirm());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("自定义语法着色"));
    EXPECT_EQ(dialog.combo(0)->count(), 30);
    EXPECT_EQ(dialog.combo(0)->currentIndex(), 11); // directives: 0xFF0000
    EXPECT_EQ(dialog.combo(2)->currentIndex(), 6);  // registers: 0x00C000
    EXPECT_TRUE(dialog.italicBox(2)->isChecked());

    dialog.combo(6)->setCurrentIndex(27); // numbers: light grey
    dialog.boldBox(3)->setChecked(true);  // operators bold: no warning
    clickOk(dialog);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(m_warnings, 0);
    EXPECT_EQ(m_scheme.colourClass(5)->colour, 0xC0C0C0u);
    EXPECT_EQ(m_scheme.colourClass(4)->bold, 1);
    EXPECT_EQ(*m_scheme.colourClass(1), (ColourClass{0xFF0000, 0, 0}));
}

TEST_F(ColourDialogTest, BoldInstructionsWarnAndCancelKeepsTheDialogOpen) {
    CColorSelDlg dialog(nullptr, m_scheme, confirm());
    dialog.show();
    dialog.boldBox(1)->setChecked(true);
    m_keepBold = false;
    clickOk(dialog);
    EXPECT_EQ(m_warnings, 1);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.boldBox(1)->isChecked());
    EXPECT_EQ(m_scheme.colourClass(9)->bold, 0);

    m_keepBold = true;
    clickOk(dialog);
    EXPECT_EQ(m_warnings, 2);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(m_scheme.colourClass(9)->bold, 1);
}

TEST_F(ColourDialogTest, CancelLeavesTheScheme) {
    const ColourClass before = *m_scheme.colourClass(3);
    QTimer::singleShot(0, [] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        static_cast<CColorSelDlg*>(dialog)->combo(5)->setCurrentIndex(3);
        dialog->findChild<QPushButton*>("cancelButton")->click();
    });
    EXPECT_FALSE(RunColourSchemeDialog(nullptr, m_scheme));
    EXPECT_EQ(*m_scheme.colourClass(3), before);
}

TEST_F(ColourDialogTest, AsAPersonSeesIt) {
    CColorSelDlg dialog(nullptr, m_scheme, confirm());
    dialog.show();
    GrabAndCheckTexts(dialog, "/tmp/velkor_colour_dialog.png");
    dialog.combo(0)->showPopup();
    QApplication::processEvents();
    QWidget* popup = QApplication::activePopupWidget();
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->grab().save("/tmp/velkor_colour_combo_list.png"));
    dialog.combo(0)->hidePopup();
}

} // namespace
} // namespace velkor
