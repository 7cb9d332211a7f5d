// The DOS screen window: a program running on the built-in machine, its text screen (80 x 25
// cells in the 16 CGA colours, the PC's character set, the cursor) or its 320 x 200 graphics
// screen, the keyboard while the window has the focus, a Stop action (and Ctrl+Break), and a
// status line that says how the run ended. The program runs on its own thread (RunSession);
// the window looks at it on a timer and never waits for it. The window stays until closed;
// closing it stops the program.
#pragma once

// The machine's headers name a variable `slots`, which Qt's keyword macro would swallow.
#pragma push_macro("slots")
#undef slots
#include "dosscreen/run_session.h"
#pragma pop_macro("slots")

#include <QFont>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QTimer;

namespace velkor {

// The screen itself: paints a picture and hands the keys it gets to the session.
class DosScreenView final : public QWidget {
    Q_OBJECT

public:
    explicit DosScreenView(QWidget* parent);

    void setSession(RunSession* session) { m_session = session; }
    void setOnBreak(std::function<void()> onBreak) { m_onBreak = std::move(onBreak); }
    void setPicture(ScreenPicture picture);
    // What is shown now.
    const ScreenPicture& picture() const { return m_picture; }
    // The place of a text cell in the view.
    QRect cellRect(int row, int column) const;
    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Characters of that height; the size of the 80 x 25 cells with them.
    QSize useFontSize(int pixels);
    QRect screenRect() const;
    void paintText(QPainter& painter);
    void paintGraphics(QPainter& painter);

    RunSession* m_session = nullptr;
    std::function<void()> m_onBreak;
    ScreenPicture m_picture;
    QFont m_font;
    int m_cellWidth = 10;
    int m_cellHeight = 20;
    int m_ascent = 16;
    QSize m_smallest; // the cells with the smallest characters
};

class DosScreenWindow final : public QWidget {
    Q_OBJECT

public:
    // `programName` names the program in the title.
    DosScreenWindow(QWidget* parent, const QString& programName);
    ~DosScreenWindow() override;

    // Runs the program with workingFolder as C:\. False when it cannot be loaded; the window
    // then says why and can be shown all the same.
    bool start(const std::filesystem::path& program, const std::filesystem::path& workingFolder);

    DosScreenView* view() const { return m_view; }
    QLabel* statusLine() const { return m_status; }
    QAction* stopAction() const { return m_stop; }
    const RunSession& session() const { return *m_session; }

private:
    // Takes the session's newest picture and status.
    void refresh();

    std::unique_ptr<RunSession> m_session;
    DosScreenView* m_view;
    QLabel* m_status;
    QAction* m_stop;
    QTimer* m_timer;
    std::uint64_t m_shownGeneration = 0;
};

} // namespace velkor
