// The bar layout across a restart (saved under "General" at close, restored
// at creation, tool bars always back in their row) and full screen.
#include "widget_fixture.h"

#include "mainwnd/widgets/output_bar.h"

#include <QDockWidget>
#include <QStatusBar>
#include <QToolBar>

namespace velkor {
namespace {

// All three tool bars must be in the top area and visible, with no break before any of them, at
// one y, and ordered Standard, Execute, Help by x.
void expectToolBarsInOneTopRow(CMainFrame& frame) {
    QToolBar* bars[] = {frame.toolBar(toolbar::kStandard), frame.toolBar(toolbar::kExecute),
                        frame.toolBar(toolbar::kHelp)};
    for (QToolBar* bar : bars) {
        EXPECT_EQ(frame.toolBarArea(bar), Qt::TopToolBarArea) << bar->windowTitle().toStdString();
        EXPECT_FALSE(bar->isHidden());
        EXPECT_FALSE(frame.toolBarBreak(bar));
        EXPECT_EQ(bar->y(), bars[0]->y()) << "one row";
    }
    EXPECT_LT(bars[0]->x(), bars[1]->x());
    EXPECT_LT(bars[1]->x(), bars[2]->x());
}

// The block scope ends the first frame before the second is made, so the second makeFrame reads
// only what close saved. Dock areas and status-bar visibility come back as they were changed. The
// tool bars are moved to the left area and behind a break, but must still return to their single
// top row.
TEST_F(FrameTest, DockedBarsAndStatusBarSurviveARestartToolBarsReturnToTheirRow) {
    {
        CMainFrame& frame = makeFrame();
        EXPECT_EQ(frame.dockWidgetArea(frame.workspaceBar()), Qt::LeftDockWidgetArea);
        EXPECT_EQ(frame.dockWidgetArea(frame.outputBar()), Qt::BottomDockWidgetArea);
        expectToolBarsInOneTopRow(frame);

        frame.addDockWidget(Qt::RightDockWidgetArea, frame.outputBar());
        frame.addDockWidget(Qt::TopDockWidgetArea, frame.workspaceBar());
        frame.statusBar()->hide();
        frame.addToolBar(Qt::LeftToolBarArea, frame.toolBar(toolbar::kExecute));
        frame.addToolBarBreak(Qt::TopToolBarArea);
        frame.addToolBar(Qt::TopToolBarArea, frame.toolBar(toolbar::kHelp));
        // close is the step that saves the layout; destroyFrame follows so the next makeFrame
        // starts a new window.
        frame.close();
        destroyFrame();
    }
    CMainFrame& frame = makeFrame();
    EXPECT_EQ(frame.dockWidgetArea(frame.outputBar()), Qt::RightDockWidgetArea);
    EXPECT_EQ(frame.dockWidgetArea(frame.workspaceBar()), Qt::TopDockWidgetArea);
    EXPECT_TRUE(frame.statusBar()->isHidden());
    expectToolBarsInOneTopRow(frame);
}

TEST_F(FrameTest, HiddenDockBarStaysHiddenAfterARestart) {
    {
        CMainFrame& frame = makeFrame();
        // The view-output command toggles the output bar off. After the restart, the workspace bar
        // is checked to show that only the hidden bar's state was carried over.
        frame.actions().action(cmd::ID_VIEW_OUTPUT)->trigger();
        EXPECT_TRUE(frame.outputBar()->isHidden());
        frame.close();
        destroyFrame();
    }
    CMainFrame& frame = makeFrame();
    EXPECT_TRUE(frame.outputBar()->isHidden());
    EXPECT_FALSE(frame.workspaceBar()->isHidden());
}

TEST_F(FrameTest, CloseWritesTheInstallationFolder) {
    CMainFrame& frame = makeFrame();
    frame.close();
    CRegistryKey key;
    ASSERT_EQ(key.Open(), ERROR_SUCCESS);
    std::string installPath;
    ASSERT_EQ(key.GetString("installpath", installPath), ERROR_SUCCESS);
    // The paths are compared as QDir values, not as strings, so different spellings of the same
    // folder still match.
    EXPECT_EQ(QDir(QString::fromStdString(installPath)),
              QDir(QCoreApplication::applicationDirPath()));
}

TEST_F(FrameTest, FullScreenTwiceRestoresBarsAndFollowsHideAll) {
    CMainFrame& frame = makeFrame();
    QAction* fullScreen = frame.actions().action(cmd::ID_FULL_SCREEN);
    // Both rounds run on the same frame, so the second round also proves that the first exit
    // restored every bar. The status bar and standard tool bar always hide, but dock bars hide
    // only when hide-all is 1.
    for (int hideAll : {1, 0}) {
        SCOPED_TRACE(hideAll);
        // The setting is changed after the frame exists, so the toggle must read it at trigger
        // time.
        frame.frameSettings().m_settings.m_bHideAll = hideAll;
        fullScreen->trigger();
        EXPECT_TRUE(frame.isFullScreenMode());
        EXPECT_TRUE(fullScreen->isChecked());
        EXPECT_TRUE(frame.statusBar()->isHidden());
        EXPECT_TRUE(frame.toolBar(toolbar::kStandard)->isHidden());
        EXPECT_EQ(frame.outputBar()->isHidden(), hideAll == 1);
        EXPECT_EQ(frame.workspaceBar()->isHidden(), hideAll == 1);
        ASSERT_NE(frame.fullScreenBar(), nullptr);
        EXPECT_EQ(frame.fullScreenBar()->windowTitle().toStdString(), "全屏工具条");

        // Leaving deletes the full-screen bar, so its pointer becomes null, and shows every bar
        // again.
        fullScreen->trigger();
        EXPECT_FALSE(frame.isFullScreenMode());
        EXPECT_EQ(frame.fullScreenBar(), nullptr);
        EXPECT_FALSE(frame.statusBar()->isHidden());
        EXPECT_FALSE(frame.outputBar()->isHidden());
        EXPECT_FALSE(frame.workspaceBar()->isHidden());
        expectToolBarsInOneTopRow(frame);
    }
}

} // namespace
} // namespace velkor
