// The toolkit's own windows speak Chinese whatever the locale, and the title
// and the About box name one version.
#include "widget_fixture.h"

#include "app/widgets/toolkit_translations.h"
#include "dressing/widgets/about_box.h"

#include <QFileDialog>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>

namespace velkor {
namespace {

TEST_F(FrameTest, StandardDialogsAreInChineseUnderAnEnglishLocale) {
    testApplication();
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QTranslator* translator = InstallToolkitTranslations(*QCoreApplication::instance());
    ASSERT_NE(translator, nullptr) << "the toolkit's translations are not installed";

    QMessageBox box(QMessageBox::Question, "t", "q", QMessageBox::Yes | QMessageBox::Cancel);
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QStringLiteral("取消"));
    EXPECT_NE(box.button(QMessageBox::Yes)->text(), QStringLiteral("&Yes"));

    QFileDialog files(nullptr, "t", path(""));
    files.setOption(QFileDialog::DontUseNativeDialog);
    QStringList labels;
    for (QLabel* label : files.findChildren<QLabel*>())
        labels << label->text();
    EXPECT_FALSE(labels.contains(QStringLiteral("Look in:"))) << labels.join('|').toStdString();
    EXPECT_EQ(files.labelText(QFileDialog::Reject), QStringLiteral("取消"));

    QCoreApplication::removeTranslator(translator);
    delete translator;
    QLocale::setDefault(before);
}

TEST_F(FrameTest, TheTitleAndTheAboutBoxNameOneVersion) {
    CMainFrame& frame = makeFrame();
    EXPECT_EQ(frame.windowTitle(), QStringLiteral("Velkor汇编语言可视化集成开发工具----测试版1.0"));
    CAboutBox about;
    QString texts;
    for (QLabel* label : about.findChildren<QLabel*>())
        texts += label->text() + '\n';
    EXPECT_TRUE(texts.contains(QStringLiteral("Velkor 测试版1.0"))) << texts.toStdString();
    EXPECT_FALSE(texts.contains(QStringLiteral("0.1"))) << texts.toStdString();
}

} // namespace
} // namespace velkor
