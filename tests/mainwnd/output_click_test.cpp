// A click on the Output list selects the named line in the active editor;
// rows without a location, clicks beside the rows and clicks with no
// document change nothing.
#include "widget_fixture.h"

#include "editor/widgets/editor_view.h"
#include "mainwnd/widgets/output_bar.h"

#include <QFile>
#include <QMessageBox>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <Qsci/qsciscintilla.h>

namespace velkor {
namespace {

// Each field starts at -1. The defaulted == compares all four fields, in the order getSelection
// fills them.
struct Selection {
    int lineFrom = -1, indexFrom = -1, lineTo = -1, indexTo = -1;
    friend bool operator==(const Selection&, const Selection&) = default;
};

Selection selectionOf(CBrannockView& view) {
    Selection s;
    view.editorWidget().getSelection(&s.lineFrom, &s.indexFrom, &s.lineTo, &s.indexTo);
    return s;
}

void clickRow(COutputList& list, int row) {
    // Clicks the centre of the row's rect, in viewport coordinates, so the row must be laid out on
    // screen.
    const QRect rect = list.visualItemRect(list.topLevelItem(row));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, rect.center());
}

class OutputClickTest : public FrameTest {
protected:
    // A source of 20 numbered lines, opened in the frame.
    CBrannockView& openSource() {
        QFile file(path("click.asm"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        for (int line = 1; line <= 20; ++line)
            file.write(QStringLiteral("        MOV AX,%1\r\n").arg(line).toLatin1());
        file.close();
        EXPECT_TRUE(m_documents->OpenDocumentFile(path("click.asm").toStdString()));
        settle();
        return *m_frame->activeView();
    }

    // The columns are reset and all rows deleted first, so each call shows only the rows given.
    void showRows(const std::vector<OutputLine>& rows) {
        m_frame->SetOutputColumns("错误编号", "编译信息", false);
        m_frame->output().DeleteAllItems();
        for (const OutputLine& row : rows)
            m_frame->AddOutputLine(row, false);
    }
};

TEST_F(OutputClickTest, ErrorRowSelectsTheWholeLine) {
    makeFrame();
    CBrannockView& view = openSource();
    showRows({{"", "Assembling ......"}, {"click.asm(12): error A2008", "syntax error"}});
    COutputList& list = *m_frame->outputBar()->list();
    clickRow(list, 1);
    const QString line12 = QStringLiteral("        MOV AX,12");
    EXPECT_EQ(selectionOf(view), (Selection{11, 0, 11, static_cast<int>(line12.size())}));
    EXPECT_EQ(view.editorWidget().selectedText(), line12);
}

TEST_F(OutputClickTest, RowsWithoutALocationAndClicksBesideTheRowsChangeNothing) {
    makeFrame();
    CBrannockView& view = openSource();
    view.editorWidget().setSelection(3, 2, 3, 5);
    const Selection before = selectionOf(view);
    showRows({{"", "Assembling ......"}, {"", "Linking ......"}});
    COutputList& list = *m_frame->outputBar()->list();
    clickRow(list, 0);
    EXPECT_EQ(selectionOf(view), before);
    // A point 3 pixels above the viewport's bottom lies below the two rows, so it hits no row.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                      QPoint(10, list.viewport()->height() - 3));
    EXPECT_EQ(selectionOf(view), before);
}

TEST_F(OutputClickTest, WithoutADocumentAClickShowsNoMessage) {
    makeFrame();
    showRows({{"x.asm(3): error A2008", "syntax error"}});
    // Message boxes are answered and counted. qWait gives a queued box time to appear before the
    // count is checked for zero.
    answerMessageBoxes(QMessageBox::Ok);
    clickRow(*m_frame->outputBar()->list(), 0);
    QTest::qWait(100);
    EXPECT_EQ(m_boxesAnswered, 0);
}

TEST_F(OutputClickTest, AClickNeverScrollsSidewaysAndANewRunStartsAtTheLeft) {
    makeFrame();
    // A width of 600 forces the message column to overflow, which gives the sideways bar a range.
    m_frame->resize(600, 700); // narrower than the message column
    settle();
    openSource();
    showRows({{"", "Assembling ......"}, {"click.asm(12): error A2008", "syntax error"}});
    COutputList& list = *m_frame->outputBar()->list();
    QScrollBar& sideways = *list.horizontalScrollBar();
    ASSERT_GT(sideways.maximum(), 0);

    // A click in the message column of an error row.
    const QRect row = list.visualItemRect(list.topLevelItem(1));
    // The click lands 30 pixels into column 1, yet it still selects the row and leaves the scroll
    // at 0.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                      QPoint(list.columnWidth(0) + 30, row.center().y()));
    EXPECT_EQ(list.selectedRow(), 1);
    EXPECT_EQ(sideways.value(), 0);

    // Scrolled by hand; the next run shows its rows from the left.
    sideways.setValue(sideways.maximum());
    // Refilling the rows must reset the sideways scroll that was set by hand.
    showRows({{"", "Assembling ......"}, {"click.asm(3): error A2008", "syntax error"}});
    EXPECT_EQ(sideways.value(), 0);
}

// Column 0 widens to fit its longest location. When refilled with short locations it returns to
// kColumn0Width, so the width is recomputed on each fill rather than only grown.
TEST_F(OutputClickTest, TheLocationColumnShowsItsLongestTextWhole) {
    makeFrame();
    const QString location = QStringLiteral("PROGRAM1.asm(9): error A2010:");
    showRows({{"", "Assembling ......"}, {location.toStdString(), "improper operand type"}});
    COutputList& list = *m_frame->outputBar()->list();
    EXPECT_GE(list.columnWidth(0), list.fontMetrics().horizontalAdvance(location));
    // Short locations keep the usual width.
    showRows({{"a(1)", "x"}});
    EXPECT_EQ(list.columnWidth(0), OutputModel::kColumn0Width);
}

} // namespace
} // namespace velkor
