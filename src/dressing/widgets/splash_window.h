// SplashWindow: the start-up picture, a frameless window on top of the others
// and centred on the screen, without a task-bar entry. It closes itself after
// 1500 ms or on a click; the main window closes it at its first command.
#pragma once

#include <QPixmap>
#include <QPointer>
#include <QWidget>

class QTimer;

namespace velkor {

class SplashWindow final : public QWidget {
    Q_OBJECT

public:
    // `mainWindow` (may be null) is repainted at once when the splash goes.
    explicit SplashWindow(QWidget* mainWindow = nullptr);

    // Shows the splash and starts its 1500 ms timer.
    void showSplash();
    // Closes it now, if it is still shown (the main window's first command).
    void closeSplash();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QPixmap m_picture;
    QTimer* m_timer;
    QPointer<QWidget> m_mainWindow;
};

} // namespace velkor
