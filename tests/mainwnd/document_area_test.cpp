// The document area: new documents are Pollex1, Pollex2 and fill the area;
// the Output window and the navigation tree follow the active document; the
// double click; the ASCII table.
#include "widget_fixture.h"

#include "editor/widgets/editor_view.h"
#include "mainwnd/ascii_chart.h"
#include "mainwnd/widgets/ascii_table_dialog.h"
#include "mainwnd/widgets/child_frame.h"
#include "mainwnd/widgets/mdi_client.h"
#include "mainwnd/widgets/output_bar.h"
#include "navigation/widgets/class_tree_view.h"

#include <QFileSystemModel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <Qsci/qsciscintilla.h>

namespace velkor {
namespace {

TEST_F(FrameTest, NewDocumentsAreNumberedAndMaximised) {
    CMainFrame& frame = makeFrame();
    QAction* fileNew = frame.actions().action(cmd::ID_FILE_NEW);
    fileNew->trigger();
    fileNew->trigger();
    settle();
    const QList<CChildFrame*> children = frame.children();
    ASSERT_EQ(children.size(), 2);
    EXPECT_EQ(children[0]->windowTitle().toStdString(), "Pollex1");
    EXPECT_EQ(children[1]->windowTitle().toStdString(), "Pollex2");
    EXPECT_EQ(frame.activeChild(), children[1]);
    EXPECT_TRUE(children[1]->isMaximized());
    EXPECT_EQ(frame.activeView()->buildName(), "pollex2");
    // Whichever window the user brings forward fills the area.
    frame.mdiClient()->setActiveSubWindow(children[0]);
    settle();
    EXPECT_TRUE(children[0]->isMaximized());
}

TEST_F(FrameTest, OutputAndTreeFollowTheActiveDocument) {
    CMainFrame& frame = makeFrame();
    EXPECT_EQ(frame.output().m_nOutputText, OT_VERSION) << "version history at start";
    frame.actions().action(cmd::ID_FILE_NEW)->trigger();
    settle();
    EXPECT_EQ(frame.output().m_nOutputText, OT_PROGRAMMING_HELP);
    frame.actions().updateStates();
    EXPECT_TRUE(frame.actions().action(cmd::ID_ASM_HELP)->isChecked());
    EXPECT_FALSE(frame.actions().action(cmd::ID_VERSION_INFO)->isChecked());

    frame.activeView()->editorWidget().setFocus();
    QTest::keyClicks(&frame.activeView()->editorWidget(), "START:");
    QTest::keyClick(&frame.activeView()->editorWidget(), Qt::Key_Return);
    frame.actions().action(cmd::ID_REFRESH_SYMBOLS)->trigger();
    ASSERT_EQ(frame.navigation().groups()[NavigationModel::Labels].items.size(), 1u);
    EXPECT_EQ(frame.m_pClassView->groupItem(NavigationModel::Labels)->childCount(), 1);

    answerMessageBoxes(QMessageBox::No); // the edit is not to be saved
    frame.activeChild()->close();
    settle();
    EXPECT_EQ(m_boxesAnswered, 1) << "the save question after an edit";
    EXPECT_EQ(frame.output().m_nOutputText, OT_VERSION);
    EXPECT_TRUE(frame.navigation().groups()[NavigationModel::Labels].items.empty());
    EXPECT_EQ(frame.m_pClassView->groupItem(NavigationModel::Labels)->childCount(), 0);
}

TEST_F(FrameTest, DoubleClickOnTheEmptyAreaFollowsThe400MsRule) {
    CMainFrame& frame = makeFrame();
    CMdiClient* area = frame.mdiClient();
    std::int64_t now = 50000;
    area->setClock([&now] { return now; });
    QSignalSpy doubleClicks(area, &CMdiClient::doubleClicked);
    int wizardRuns = 0;
    frame.actions().setHandler(cmd::ID_WIZARD, [&wizardRuns] { ++wizardRuns; });
    frame.actions().updateStates();
    const QPoint inside = area->viewport()->rect().center();
    QTest::mousePress(area->viewport(), Qt::LeftButton, {}, inside);
    now += 400;
    QTest::mousePress(area->viewport(), Qt::LeftButton, {}, inside);
    EXPECT_EQ(doubleClicks.count(), 0);
    now += 399;
    QTest::mousePress(area->viewport(), Qt::LeftButton, {}, inside);
    EXPECT_EQ(doubleClicks.count(), 1);
    EXPECT_EQ(wizardRuns, 1); // the double click is command 32795
}

TEST_F(FrameTest, ADoubleClickOnTheEmptyAreaOpensTheWizard) {
    CMainFrame& frame = makeFrame();
    int wizardRuns = 0;
    frame.actions().setHandler(cmd::ID_WIZARD, [&wizardRuns] { ++wizardRuns; });
    frame.actions().updateStates();
    QWidget* viewport = frame.mdiClient()->viewport();
    const QPointF at = viewport->rect().center();
    // What the window system delivers for a double click: the second press
    // comes as a double-click event.
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                    QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
        const bool down = type != QEvent::MouseButtonRelease;
        QMouseEvent event(type, at, viewport->mapToGlobal(at), Qt::LeftButton,
                          down ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    }
    EXPECT_EQ(wizardRuns, 1);
}

// Keys typed in a document reach the program's accelerators: the document
// window's own menu takes none of them.
TEST_F(FrameTest, CtrlWInADocumentRunsTheWizard) {
    CMainFrame& frame = makeFrame();
    frame.actions().action(cmd::ID_FILE_NEW)->trigger();
    settle();
    int wizardRuns = 0;
    frame.actions().setHandler(cmd::ID_WIZARD, [&wizardRuns] { ++wizardRuns; });
    frame.actions().updateStates();
    frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    QsciScintilla& editor = frame.activeView()->editorWidget();
    editor.setFocus();
    QTest::keyClick(&editor, Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(wizardRuns, 1);
    EXPECT_EQ(frame.children().size(), 1) << "the document stays open";
}

TEST_F(FrameTest, TheWindowMenuListsTheDocumentsAndCtrlF6GoesToTheNext) {
    CMainFrame& frame = makeFrame();
    QAction* fileNew = frame.actions().action(cmd::ID_FILE_NEW);
    fileNew->trigger();
    fileNew->trigger();
    settle();
    const QList<CChildFrame*> documents = frame.children();
    ASSERT_EQ(documents.size(), 2);

    QMenu* windowMenu = nullptr;
    for (QAction* entry : frame.menuBar()->actions())
        if (entry->text() == QStringLiteral("窗口(&W)"))
            windowMenu = entry->menu();
    ASSERT_NE(windowMenu, nullptr);
    const auto listed = [windowMenu] {
        emit windowMenu->aboutToShow();
        std::vector<std::pair<QString, bool>> entries;
        for (QAction* entry : windowMenu->actions())
            if (entry->isCheckable() && entry->data().isNull())
                entries.emplace_back(entry->text(), entry->isChecked());
        return entries;
    };
    using Entries = std::vector<std::pair<QString, bool>>;
    EXPECT_EQ(listed(), (Entries{{"&1 Pollex1", false}, {"&2 Pollex2", true}}));
    // Shown again, the list is rebuilt, not repeated.
    EXPECT_EQ(listed().size(), 2u);

    // Choosing an entry brings its document forward.
    for (QAction* entry : windowMenu->actions())
        if (entry->text() == QStringLiteral("&1 Pollex1"))
            entry->trigger();
    settle();
    EXPECT_EQ(frame.activeChild(), documents[0]);
    EXPECT_EQ(listed(), (Entries{{"&1 Pollex1", true}, {"&2 Pollex2", false}}));

    frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    QTest::keyClick(&frame.activeView()->editorWidget(), Qt::Key_F6, Qt::ControlModifier);
    settle();
    EXPECT_EQ(frame.activeChild(), documents[1]);
    EXPECT_TRUE(documents[1]->isMaximized());
}

TEST_F(FrameTest, AsciiTableIsAOneBitPictureClosedByAPress) {
    const QImage picture = AsciiTablePicture();
    EXPECT_EQ(picture.size(), QSize(kAsciiPictureWidth, kAsciiPictureHeight));
    EXPECT_EQ(picture.depth(), 1);
    // Drawn, not blank: text and lines cover a small part of the white picture.
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    long black = 0;
    for (int y = 0; y < grey.height(); ++y)
        for (int x = 0; x < grey.width(); ++x)
            black += qGray(grey.pixel(x, y)) < 128;
    const double share = double(black) / (grey.width() * grey.height());
    EXPECT_GT(share, 0.02);
    EXPECT_LT(share, 0.5);

    CAsciiTableDialog dialog;
    dialog.open();
    ASSERT_TRUE(dialog.isVisible());
    QTest::mouseClick(&dialog, Qt::LeftButton, {}, QPoint(200, 300));
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(FrameTest, FirstCommandAsksForTheWorkingFolderOnceWhenNoneIsStored) {
    CRegistryKey::setStoreFile(path("fresh-store.ini").toStdString());
    CMainFrame& frame = makeFrame();
    EXPECT_TRUE(frame.frameSettings().m_bAskWorkingPath);
    const QString chosen = path("work");
    ASSERT_TRUE(QDir().mkpath(chosen));

    int pickersShown = 0;
    QTimer pick;
    QObject::connect(&pick, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || dialog->objectName() != "FolderPicker")
            return;
        ++pickersShown;
        auto* tree = dialog->findChild<QTreeView*>();
        auto* model = qobject_cast<QFileSystemModel*>(tree->model());
        tree->setCurrentIndex(model->index(chosen));
        dialog->accept();
    });
    pick.start(20);
    QAction* output = frame.actions().action(cmd::ID_VIEW_OUTPUT);
    output->trigger();
    EXPECT_EQ(pickersShown, 1);
    EXPECT_TRUE(frame.outputBar()->isHidden()) << "the command itself then runs";
    output->trigger();
    EXPECT_EQ(pickersShown, 1) << "asked once";

    const std::string expected = QDir::toNativeSeparators(chosen + "/").toStdString();
    EXPECT_EQ(frame.settings().m_strWorkingPath, expected);
    CRegistryKey key;
    ASSERT_EQ(key.Open(), ERROR_SUCCESS);
    std::string stored;
    EXPECT_EQ(key.GetString("workingpath", stored), ERROR_SUCCESS);
    EXPECT_EQ(stored, expected);
}

} // namespace
} // namespace velkor
