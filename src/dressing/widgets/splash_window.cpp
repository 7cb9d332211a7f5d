// The splash window: sized to its picture, placed by SplashOrigin.
#include "dressing/widgets/splash_window.h"

#include "dressing/menu_rules.h"
#include "dressing/widgets/dressing_pictures.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTimer>

namespace velkor {

// Qt::Tool keeps it off the task bar. Closing only hides it, since it is not deleted on close. Its
// size is fixed to the picture's 480 × 300.
SplashWindow::SplashWindow(QWidget* mainWindow)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool),
      m_picture(SplashPicture()), m_timer(new QTimer(this)), m_mainWindow(mainWindow) {
    setObjectName("SplashWindow");
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFixedSize(m_picture.size());
    m_timer->setSingleShot(true);
    m_timer->setInterval(kSplashMilliseconds);
    connect(m_timer, &QTimer::timeout, this, &SplashWindow::closeSplash);
}

void SplashWindow::showSplash() {
    // SplashOrigin works in screen coordinates, so the screen's own origin is added. Without a
    // primary screen the window shows wherever Qt puts it.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        const Point origin =
            SplashOrigin(area.width(), area.height(), m_picture.width(), m_picture.height());
        move(area.x() + origin.x, area.y() + origin.y);
    }
    show();
    raise();
    m_timer->start();
}

// The timer is stopped first, so a click or command leaves no later timeout. Once the splash is
// hidden, further calls do nothing; repaint() draws at once rather than queueing the update.
void SplashWindow::closeSplash() {
    m_timer->stop();
    if (!isVisible())
        return;
    hide();
    // Nothing of the splash may stay visible behind it.
    if (m_mainWindow)
        m_mainWindow->repaint();
}

void SplashWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_picture);
}

void SplashWindow::mousePressEvent(QMouseEvent*) {
    closeSplash();
}

} // namespace velkor
