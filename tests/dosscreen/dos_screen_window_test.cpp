// The DOS screen window on the offscreen platform: a program's coloured text lands in the
// window's character grid and its painted colours, box-drawing lines reach the cell edges, keys
// typed into the focused window reach INT 16h, the end and a stop are reported, and the window
// keeps handling events while a program loops for ever.
#include "dosscreen/widgets/dos_screen_window.h"

#include "test_programs.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace velkor {
namespace {

using machine::Cell;
using testing::BuildProgram;
using testing::ScratchDir;
using testing::SmallProgram;

constexpr int kPatienceMs = 20000; // only a broken run takes this long

class DosScreenWindowTest : public ::testing::Test {
protected:
    DosScreenWindowTest() : m_dir("dosscreen-window") {}

    // A window running the program built from source, shown and focused.
    DosScreenWindow* open(const std::string& source) {
        const std::filesystem::path program = BuildProgram(m_dir.path(), "prog", source);
        EXPECT_FALSE(program.empty()) << "mk or on failed";
        m_window = std::make_unique<DosScreenWindow>(nullptr, QStringLiteral("PROG.EXE"));
        m_window->setAttribute(Qt::WA_DeleteOnClose, false);
        m_window->show();
        QApplication::setActiveWindow(m_window.get());
        EXPECT_TRUE(m_window->start(program, m_dir.path()));
        return m_window.get();
    }
    bool statusStartsWith(const QString& start) {
        return QTest::qWaitFor([&] { return m_window->statusLine()->text().startsWith(start); },
                               kPatienceMs);
    }
    QColor painted(int row, int column, int dx, int dy) {
        const QImage image = m_window->view()->grab().toImage();
        const QRect cell = m_window->view()->cellRect(row, column);
        return image.pixelColor(cell.left() + dx, cell.top() + dy);
    }

    ScratchDir m_dir;
    std::unique_ptr<DosScreenWindow> m_window;
};

TEST_F(DosScreenWindowTest, ColouredTextLandsInTheGridAndTheEndIsShown) {
    DosScreenWindow* window =
        open(SmallProgram(testing::kColouredTextData, testing::kColouredText, 3));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("DOS 屏幕 - PROG.EXE"));
    ASSERT_TRUE(statusStartsWith(QStringLiteral("程序已结束")));
    EXPECT_EQ(window->statusLine()->text(), QStringLiteral("程序已结束，返回码 3"));
    EXPECT_FALSE(window->stopAction()->isEnabled());
    const ScreenPicture& grid = window->view()->picture();
    EXPECT_EQ(grid.cell(0, 0), (Cell{'Z', 0x4F}));
    EXPECT_EQ(grid.cell(2, 4), (Cell{'H', 0x1E}));
    EXPECT_EQ(grid.cell(2, 5), (Cell{'i', 0x1E}));
    EXPECT_EQ(grid.cell(5, 0).character, 'D');
    // The backgrounds as painted: red under the Z, blue under "Hi", black elsewhere.
    EXPECT_EQ(painted(0, 0, 0, 0), QColor(0xAA, 0x00, 0x00));
    EXPECT_EQ(painted(2, 4, 0, 0), QColor(0x00, 0x00, 0xAA));
    EXPECT_EQ(painted(10, 10, 0, 0), QColor(Qt::black));
    // A larger window gets larger characters, the colours where they were.
    const int narrow = window->view()->cellRect(0, 0).width();
    window->resize(window->width() * 2, window->height() * 2);
    QApplication::processEvents();
    EXPECT_GT(window->view()->cellRect(0, 0).width(), narrow);
    EXPECT_EQ(painted(0, 0, 0, 0), QColor(0xAA, 0x00, 0x00));
    EXPECT_EQ(painted(2, 4, 0, 0), QColor(0x00, 0x00, 0xAA));
    // The window stays open after the end.
    QTest::qWait(100);
    EXPECT_TRUE(window->isVisible());
}

TEST_F(DosScreenWindowTest, BoxDrawingLinesReachTheCellEdges) {
    // ╔═╗ in bright white at the top left, through video memory.
    open(SmallProgram("", "  mov ax,0B800h\n  mov es,ax\n  mov word ptr es:[0],0FC9h\n"
                          "  mov word ptr es:[2],0FCDh\n  mov word ptr es:[4],0FBBh\n"
                          "  mov ah,0\n  int 16h\n"));
    ASSERT_TRUE(statusStartsWith(QStringLiteral("程序正在等待按键")));
    const QImage image = m_window->view()->grab().toImage();
    const QRect cell = m_window->view()->cellRect(0, 1); // ═
    const auto whiteRows = [&](int x) {
        int count = 0;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            count += image.pixelColor(x, y) == QColor(Qt::white);
        return count;
    };
    EXPECT_EQ(whiteRows(cell.left()), 2) << "two lines leave the left edge";
    EXPECT_EQ(whiteRows(cell.right()), 2) << "and reach the right edge";
    QTest::keyClick(m_window->view(), Qt::Key_Escape);
    EXPECT_TRUE(statusStartsWith(QStringLiteral("程序已结束")));
}

TEST_F(DosScreenWindowTest, Mode13hIsPaintedScaledToAFourByThreeScreenInTheDacColours) {
    // Every pixel colour 9, and colour 9 made orange through the DAC.
    DosScreenWindow* window =
        open(SmallProgram("", "  mov ax,0013h\n  int 10h\n  mov ax,0A000h\n  mov es,ax\n"
                              "  xor di,di\n  mov cx,64000\n  mov al,9\n  cld\n  rep stosb\n"
                              "  mov dx,3C8h\n  mov al,9\n  out dx,al\n  inc dx\n"
                              "  mov al,63\n  out dx,al\n  mov al,32\n  out dx,al\n"
                              "  mov al,0\n  out dx,al\n  mov ah,0\n  int 16h\n"));
    ASSERT_TRUE(statusStartsWith(QStringLiteral("程序正在等待按键")));
    const ScreenPicture& picture = window->view()->picture();
    ASSERT_TRUE(picture.graphics);
    EXPECT_EQ(picture.pixels.front(), 9);
    EXPECT_EQ(picture.pixels.back(), 9);
    EXPECT_EQ(picture.palette[9], (machine::Rgb{63, 32, 0}));
    const QImage image = window->view()->grab().toImage();
    const QRect area = window->view()->rect();
    EXPECT_EQ(image.pixelColor(area.center()), QColor(255, 32 * 255 / 63, 0));
    // The 80 x 25 text area is wider than 4:3: the picture keeps its shape, with black beside.
    const int side = (area.width() - area.height() * 4 / 3) / 2;
    ASSERT_GT(side, 4);
    EXPECT_EQ(image.pixelColor(side / 2, area.center().y()), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(side + 4, area.center().y()), QColor(255, 32 * 255 / 63, 0));
}

TEST_F(DosScreenWindowTest, KeysTypedIntoTheFocusedWindowReachIntSixteen) {
    DosScreenWindow* window = open(SmallProgram("", testing::kTwoKeys));
    ASSERT_TRUE(statusStartsWith(QStringLiteral("程序正在等待按键")));
    EXPECT_TRUE(window->view()->hasFocus());
    QTest::keyClick(window->view(), Qt::Key_X);
    QTest::keyClick(window->view(), Qt::Key_F1);
    ASSERT_TRUE(statusStartsWith(QStringLiteral("程序已结束")));
    EXPECT_EQ(window->statusLine()->text(), QStringLiteral("程序已结束，返回码 59")); // F1: 3Bh
    EXPECT_EQ(window->view()->picture().cell(0, 0), (Cell{'x', 0x0A}));
}

TEST_F(DosScreenWindowTest, StopAndCtrlBreakEndAnEndlessLoopWhileTheWindowResponds) {
    const std::string loop = ".MODEL SMALL\n.STACK 100h\n.CODE\nstart:\n  jmp start\nEND start\n";
    for (const bool byKey : {false, true}) {
        SCOPED_TRACE(byKey ? "Ctrl+Break" : "Stop");
        DosScreenWindow* window = open(loop);
        // Events go on being handled while the program runs.
        bool timerFired = false;
        QTimer::singleShot(50, [&] { timerFired = true; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return timerFired; }, kPatienceMs));
        EXPECT_TRUE(window->stopAction()->isEnabled());
        EXPECT_EQ(window->statusLine()->text(), QStringLiteral("程序正在运行"));
        if (byKey)
            QTest::keyClick(window->view(), Qt::Key_Pause, Qt::ControlModifier);
        else
            window->stopAction()->trigger();
        ASSERT_TRUE(statusStartsWith(QStringLiteral("程序已被停止，停在 CS:IP = ")));
        EXPECT_FALSE(window->stopAction()->isEnabled());
    }
}

TEST_F(DosScreenWindowTest, AMissingProgramIsReportedInTheWindow) {
    DosScreenWindow window(nullptr, QStringLiteral("GONE.EXE"));
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    EXPECT_FALSE(window.start(m_dir.path() / "GONE.exe", m_dir.path()));
    EXPECT_EQ(window.statusLine()->text(), QStringLiteral("找不到程序 GONE.exe，请先编译和链接"));
    EXPECT_FALSE(window.stopAction()->isEnabled());
}

} // namespace
} // namespace velkor
