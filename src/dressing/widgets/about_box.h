// The About box (command 57664): a captionless dialog with a picture across
// its top, a few lines about the program at the left, and CCreditsCtrl at the
// right, where the credit lines and pictures rise endlessly over a tiled
// background. ShowAboutBox is the command's whole handler.
#pragma once

#include "dressing/credits.h"

#include <QDialog>
#include <QImage>
#include <QPixmap>

#include <memory>

class QTimer;

namespace velkor {

class CCreditsCtrl final : public QWidget {
    Q_OBJECT

public:
    explicit CCreditsCtrl(QWidget* parent);

    // Splits the text into lines at `separator`; the scroll starts over.
    void SetText(const std::string& text, char separator = '|');
    // A non-zero value replaces the speed table's entry; `index` becomes the speed.
    void SetSpeed(int index, int milliseconds = 0);
    void SetBackgroundColour(QColor colour) { m_background = colour; }
    void SetTransparentText(bool on) { m_transparentText = on; }
    void SetBackground(const QPixmap& tile) { m_tile = tile; }
    // Starts the timer; false when there are no lines.
    bool Start();

    // One tick of the scroll, as the timer runs it.
    void Tick();
    const CreditsTicker* ticker() const { return m_ticker.get(); }
    int interval() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor layerColour() const;
    QRect column() const;

    std::unique_ptr<CreditsTicker> m_ticker;
    int m_speeds[3] = {kCreditSpeeds[0], kCreditSpeeds[1], kCreditSpeeds[2]};
    int m_speedIndex = 0;
    QColor m_background = Qt::black;
    bool m_transparentText = false;
    QPixmap m_tile;
    QPixmap m_picture;
    QImage m_layer;     // the text layer, kept and scrolled
    QPixmap m_composed; // what the control shows
    QTimer* m_timer;
};

class CAboutBox final : public QDialog {
    Q_OBJECT

public:
    explicit CAboutBox(QWidget* parent = nullptr);
    CCreditsCtrl* credits() const { return m_credits; }

private:
    CCreditsCtrl* m_credits;
};

// Command 57664: the About box, modal.
void ShowAboutBox(QWidget* parent);

} // namespace velkor
