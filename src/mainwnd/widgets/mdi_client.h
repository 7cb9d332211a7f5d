// CMdiClient: the document area of the main window. It tiles its background
// picture from the top-left corner and turns two presses on the empty area
// less than 400 ms apart into the wizard command.
#pragma once

#include "mainwnd/frame_rules.h"

#include <QMdiArea>

#include <functional>

namespace velkor {

class CMdiClient final : public QMdiArea {
    Q_OBJECT

public:
    explicit CMdiClient(QWidget* parent = nullptr);

    bool SetBackgroundBitmap(const QPixmap& tile);
    // The clock of the double-click rule, in milliseconds; tests replace it.
    void setClock(std::function<std::int64_t()> clock) { m_clock = std::move(clock); }

signals:
    void doubleClicked(); // the parent sends command 32795

protected:
    bool viewportEvent(QEvent* event) override;

private:
    MdiDoubleClick m_doubleClick;
    std::function<std::int64_t()> m_clock;
};

} // namespace velkor
