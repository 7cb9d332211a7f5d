// Window dressing on the offscreen platform: the splash (placement, timer,
// click, first command), the About box's credits rising over the tiled
// background, and the menus' style and mnemonic rule.
#include "dressing/menu_rules.h"
#include "dressing/widgets/about_box.h"
#include "dressing/widgets/dressing_pictures.h"
#include "dressing/widgets/menu_style.h"
#include "dressing/widgets/splash_window.h"
#include "grab_check.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QStyleOptionMenuItem>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace velkor {
namespace {

class DressingTest : public ::testing::Test {};

TEST_F(DressingTest, SplashIsCentredAndClosesAfterItsTime) {
    SplashWindow splash;
    splash.showSplash();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const Point origin =
        SplashOrigin(screen.width(), screen.height(), splash.width(), splash.height());
    EXPECT_EQ(splash.pos(), QPoint(origin.x, origin.y));
    EXPECT_EQ(splash.size(), SplashPicture().size());
    EXPECT_TRUE(splash.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(splash.isVisible());
    GrabAndCheckTexts(splash, "/tmp/velkor_splash.png");
    QTest::qWait(kSplashMilliseconds + 300);
    EXPECT_FALSE(splash.isVisible());
}

TEST_F(DressingTest, SplashClosesOnAClickAndAtTheFirstCommand) {
    QWidget main;
    main.show();
    SplashWindow clicked(&main);
    clicked.showSplash();
    QTest::mouseClick(&clicked, Qt::LeftButton);
    EXPECT_FALSE(clicked.isVisible());

    SplashWindow commanded(&main);
    commanded.showSplash();
    commanded.closeSplash();
    EXPECT_FALSE(commanded.isVisible());
    commanded.closeSplash(); // a second call does nothing
}

TEST_F(DressingTest, CreditsRiseOverTheTiledBackground) {
    CAboutBox box;
    box.show();
    QApplication::processEvents();
    CCreditsCtrl* credits = box.credits();
    EXPECT_EQ(credits->interval(), 10);
    const QImage background = [&] {
        QPixmap tile(credits->size());
        QPainter painter(&tile);
        painter.drawTiledPixmap(tile.rect(), CreditsBackgroundTile());
        return tile.toImage();
    }();
    for (int tick = 0; tick < 14; ++tick)
        credits->Tick();
    EXPECT_EQ(credits->grab().toImage().convertToFormat(background.format()), background);
    for (int tick = 0; tick < 40; ++tick)
        credits->Tick();
    EXPECT_TRUE(credits->ticker()->pictureInProgress());
    const QImage risen = credits->grab().toImage().convertToFormat(background.format());
    EXPECT_NE(risen, background);
    // Only the bottom 40 rows can show anything yet.
    EXPECT_EQ(risen.copy(0, 0, risen.width(), risen.height() - 41),
              background.copy(0, 0, background.width(), background.height() - 41));
    for (int tick = 0; tick < 400; ++tick)
        credits->Tick();
    GrabAndCheckTexts(box, "/tmp/velkor_about_box.png");
}

TEST_F(DressingTest, EmptyCreditsDoNotStart) {
    QWidget parent;
    CCreditsCtrl credits(&parent);
    EXPECT_FALSE(credits.Start());
    credits.SetText("a|b");
    EXPECT_TRUE(credits.Start());
}

TEST_F(DressingTest, EmbossedImageIsAWhiteCopyUnderAGreyShape) {
    QPixmap image(4, 4);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.fillRect(0, 0, 2, 2, Qt::black);
    }
    const QImage embossed = EmbossedPixmap(image).toImage();
    EXPECT_EQ(embossed.pixel(0, 0), qRgba(128, 128, 128, 255));
    EXPECT_EQ(embossed.pixel(2, 2), qRgba(255, 255, 255, 255));
    EXPECT_EQ(qAlpha(embossed.pixel(3, 3)), 0);
}

TEST_F(DressingTest, MenuMnemonicRunsTheLastItemWithTheLetter) {
    InstallMenuDressing(*qApp);
    QMainWindow window;
    QMenu* file = window.menuBar()->addMenu(QStringLiteral("文件(&F)"));
    QPixmap image(19, 19);
    image.fill(QColor(30, 80, 170));
    QAction* open = file->addAction(QIcon(image), QStringLiteral("打开(&O)...\tCtrl+O"));
    QAction* other = file->addAction(QStringLiteral("其他(&O)"));
    file->addSeparator();
    QAction* checked = file->addAction(QStringLiteral("工具栏(&T)"));
    checked->setCheckable(true);
    checked->setChecked(true);
    QAction* disabled = file->addAction(QIcon(image), QStringLiteral("打印(&P)"));
    disabled->setEnabled(false);
    window.resize(400, 300);
    window.show();
    QApplication::processEvents();

    int openRuns = 0, otherRuns = 0;
    QObject::connect(open, &QAction::triggered, [&] { ++openRuns; });
    QObject::connect(other, &QAction::triggered, [&] { ++otherRuns; });
    file->popup(window.mapToGlobal(QPoint(0, 20)));
    QApplication::processEvents();
    file->setActiveAction(open);
    QApplication::processEvents();
    // Highlighted: the text area in the highlight colour, the image in a raised frame.
    const QImage hot = file->grab().toImage();
    hot.save("/tmp/velkor_menu_hot.png");
    const QRect openRect = file->actionGeometry(open);
    const QPalette palette = file->palette();
    EXPECT_EQ(hot.pixel(openRect.left() + 1, openRect.top() + 1),
              palette.color(QPalette::Light).rgb());
    EXPECT_EQ(hot.pixel(openRect.center().x() + 30, openRect.top() + 2),
              palette.color(QPalette::Highlight).rgb());
    file->setActiveAction(disabled);
    QApplication::processEvents();
    EXPECT_TRUE(file->grab().save("/tmp/velkor_menu.png"));
    QTest::keyClick(file, Qt::Key_O);
    EXPECT_EQ(otherRuns, 1);
    EXPECT_EQ(openRuns, 0);
    EXPECT_FALSE(file->isVisible());
    EXPECT_TRUE(window.menuBar()->grab().save("/tmp/velkor_menubar.png"));

    // Alt plus the mnemonic of a menu-bar item opens its menu.
    QApplication::setActiveWindow(&window);
    QTest::keyClick(&window, Qt::Key_F, Qt::AltModifier);
    QApplication::processEvents();
    EXPECT_TRUE(file->isVisible());
    file->close();
}

TEST_F(DressingTest, MenuBarItemsAreFlatWithARaisedFrameUnderTheMouseAndSunkenWhenOpen) {
    CMenuDressingStyle style;
    QMenuBar bar;
    const auto topLeftAndBottomRight = [&](QStyle::State state) {
        QStyleOptionMenuItem option;
        option.initFrom(&bar);
        option.rect = QRect(0, 0, 40, 20);
        option.text = QStringLiteral("文件(&F)");
        option.menuItemType = QStyleOptionMenuItem::Normal;
        option.state = QStyle::State_Enabled | state;
        QImage image(40, 20, QImage::Format_RGB32);
        QPainter painter(&image);
        style.drawControl(QStyle::CE_MenuBarItem, &option, &painter, &bar);
        painter.end();
        return std::make_pair(image.pixel(0, 0), image.pixel(39, 19));
    };
    const QPalette palette = bar.palette();
    const QRgb window = palette.color(QPalette::Window).rgb();
    const QRgb light = palette.color(QPalette::Light).rgb();
    const QRgb dark = palette.color(QPalette::Dark).rgb();
    EXPECT_EQ(topLeftAndBottomRight(QStyle::State_None), std::make_pair(window, window));
    EXPECT_EQ(topLeftAndBottomRight(QStyle::State_Selected), std::make_pair(light, dark));
    EXPECT_EQ(topLeftAndBottomRight(QStyle::State_Selected | QStyle::State_Sunken),
              std::make_pair(dark, light));
}

TEST_F(DressingTest, SeparatorsAreEtched) {
    CMenuDressingStyle style;
    QMenu menu;
    QStyleOptionMenuItem option;
    option.initFrom(&menu);
    option.rect = QRect(0, 0, 40, 8);
    option.menuItemType = QStyleOptionMenuItem::Separator;
    QImage image(40, 8, QImage::Format_RGB32);
    QPainter painter(&image);
    style.drawControl(QStyle::CE_MenuItem, &option, &painter, &menu);
    painter.end();
    EXPECT_EQ(image.pixel(20, 3), option.palette.color(QPalette::Dark).rgb());
    EXPECT_EQ(image.pixel(20, 4), option.palette.color(QPalette::Light).rgb());
    EXPECT_EQ(image.pixel(1, 3), option.palette.color(QPalette::Window).rgb());
}

} // namespace
} // namespace velkor
