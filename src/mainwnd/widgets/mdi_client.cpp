// The document area: background tiles and the double click.
#include "mainwnd/widgets/mdi_client.h"

#include <QEvent>
#include <QMouseEvent>

#include <chrono>

namespace velkor {

CMdiClient::CMdiClient(QWidget* parent) : QMdiArea(parent) {
    setObjectName("MdiClient");
    m_clock = [] {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    };
}

bool CMdiClient::SetBackgroundBitmap(const QPixmap& tile) {
    if (tile.isNull())
        return false;
    // A texture brush repeats from the area's top-left corner, so the tiles
    // stay aligned with it whatever the size.
    setBackground(QBrush(tile));
    return true;
}

bool CMdiClient::viewportEvent(QEvent* event) {
    // The second press of a quick pair arrives as a double-click event: it is
    // a press like any other for the 400 ms rule.
    const bool press =
        event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
    if (press && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (!m_doubleClick.press(m_clock()))
            return true; // the first press of a pair does nothing else
        emit doubleClicked();
    }
    return QMdiArea::viewportEvent(event);
}

} // namespace velkor
