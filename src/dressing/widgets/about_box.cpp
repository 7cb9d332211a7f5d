// The About box and the credits scroller. Each tick scrolls the kept text
// layer of the centred column up by one row, draws only what is new, and
// composes the layer over the tiled background off screen; paint events only
// copy the result.
#include "dressing/widgets/about_box.h"

#include "base/version.h"
#include "dressing/widgets/dressing_pictures.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace velkor {

namespace {

// ColourRef keeps red in the low byte, green in the next and blue in the third, so 0x00FF8040
// becomes QColor(0x40, 0x80, 0xFF); any top byte is dropped.
QColor toQColor(ColourRef colour) {
    return QColor(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
}

// Builds the font for one credit kind from its style: the face, an exact pixel height, and Bold or
// else Thin weight.
QFont creditFont(const CreditStyle& style) {
    QFont font(QString::fromUtf8(style.face));
    font.setPixelSize(style.pixelHeight);
    font.setWeight(style.bold ? QFont::Bold : QFont::Thin);
    // Unsmoothed edges: the layer colour around the glyphs must stay exact,
    // or the transparent text would get a grey fringe.
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

// Fill of the text layer when text is transparent over a tile; composing turns each pixel of
// exactly this colour fully transparent, and CreditsPicture fills its margins with the same grey.
const QColor kTransparentLayer(0xC0, 0xC0, 0xC0);

} // namespace

// paintEvent either fills the widget or draws the composed pixmap itself, so Qt is told not to
// erase first; the timer drives Tick, and nothing runs until Start.
CCreditsCtrl::CCreditsCtrl(QWidget* parent) : QWidget(parent), m_timer(new QTimer(this)) {
    setObjectName("credits");
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(m_timer, &QTimer::timeout, this, &CCreditsCtrl::Tick);
}

// A new ticker drops the old scroll position; if the timer is already running, the next tick
// scrolls the new lines.
void CCreditsCtrl::SetText(const std::string& text, char separator) {
    m_ticker = std::make_unique<CreditsTicker>(SplitCredits(text, separator));
}

// An index outside 0..2 changes nothing, and zero keeps the table entry. The timer reads the
// interval only in Start, so a change takes effect at the next Start.
void CCreditsCtrl::SetSpeed(int index, int milliseconds) {
    if (index < 0 || index > 2)
        return;
    if (milliseconds != 0)
        m_speeds[index] = milliseconds;
    m_speedIndex = index;
}

int CCreditsCtrl::interval() const {
    return m_speeds[m_speedIndex];
}

// Fails without SetText or with no lines. Any half-shown picture is dropped, but the kept layer is
// not cleared here.
bool CCreditsCtrl::Start() {
    if (!m_ticker || m_ticker->empty())
        return false;
    m_ticker->Restart();
    m_picture = QPixmap();
    m_timer->start(interval());
    return true;
}

// The special grey is used only when transparent text is on and a tile is set; otherwise the layer
// is filled with the background colour and shown opaque.
QColor CCreditsCtrl::layerColour() const {
    return m_transparentText && !m_tile.isNull() ? kTransparentLayer : m_background;
}

// The column is centred at the top and as tall as the control. Before any line is measured its
// width is zero at x = width / 2; a 180-wide column in 250 pixels starts at x = 35.
QRect CCreditsCtrl::column() const {
    const int columnWidth = m_ticker ? m_ticker->columnWidth() : 0;
    return QRect((width() - columnWidth) / 2, 0, columnWidth, height());
}

// Needs a ticker and a non-empty size. Tick's result gates the picture fetch below. A size change
// rebuilds the layer, losing everything scrolled so far.
void CCreditsCtrl::Tick() {
    if (!m_ticker || width() <= 0 || height() <= 0)
        return;
    const bool started = m_ticker->Tick();
    if (m_layer.size() != size()) {
        m_layer = QImage(size(), QImage::Format_RGB32);
        m_layer.fill(layerColour());
    }
    QPainter layer(&m_layer);
    QRect area = column();
    // Scroll the column up one row; the uncovered strip is its bottom row
    // (the client's bottom row while the column has no width yet).
    if (area.width() > 0) {
        // Copying the column from its second row and drawing it at the top moves every row up by
        // one; the old top row is lost.
        const QImage moved = m_layer.copy(area.adjusted(0, 1, 0, 0));
        layer.drawImage(area.topLeft(), moved);
    }
    const QRect strip = area.width() > 0 ? QRect(area.left(), height() - 1, area.width(), 1)
                                         : QRect(0, height() - 1, width(), 1);
    layer.fillRect(strip, layerColour());

    const CreditLine& line = m_ticker->current();
    // A picture is fetched only on a tick where the ticker reports true. An unknown name gives a
    // null pixmap, so StartPicture is skipped, and the else branch skips picture lines, so nothing
    // of it is drawn.
    if (started && line.kind == CreditKind::Picture) {
        m_picture = CreditsPicture(QString::fromStdString(line.text));
        if (!m_picture.isNull())
            m_ticker->StartPicture();
    }
    // The picture is drawn with its top scrolledRows above the bottom, so exactly that many of its
    // rows are visible. A 90-row picture ends on the tick where 90 rows have risen, and its pixmap
    // is released.
    if (m_ticker->pictureInProgress()) {
        m_ticker->Measure(m_picture.width(), width());
        area = column();
        const int x = area.center().x() - m_picture.width() / 2 + 1;
        layer.drawPixmap(x, height() - m_ticker->scrolledRows(), m_picture);
        if (m_ticker->scrolledRows() >= m_picture.height()) {
            m_ticker->EndPicture();
            m_picture = QPixmap();
        }
    } else if (line.kind != CreditKind::Picture) {
        // The line is redrawn each tick at height − scrolledRows. With a 224-high control and 3
        // rows scrolled it sits at y 221, so only its top 3 rows fall inside the layer.
        const CreditStyle style = StyleOf(line.kind);
        const QFont font = creditFont(style);
        m_ticker->SetLineHeight(style.pixelHeight);
        const QString text = QString::fromStdString(line.text);
        m_ticker->Measure(QFontMetrics(font).horizontalAdvance(text), width());
        area = column();
        layer.setFont(font);
        layer.setPen(toQColor(style.colour));
        const QRect textRect(area.left(), height() - m_ticker->scrolledRows(), area.width(),
                             style.pixelHeight);
        layer.setClipRect(rect());
        layer.drawText(textRect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, text);
    }
    layer.end();

    // Compose: the layer's transparent colour lets the tiled background through.
    m_composed = QPixmap(size());
    QPainter composed(&m_composed);
    if (!m_tile.isNull()) {
        composed.drawTiledPixmap(rect(), m_tile);
        // The RGB32 layer converts with alpha 0xFF, so it equals the layer colour's rgb() exactly
        // where nothing was drawn; those pixels get alpha 0 and the tile shows through.
        QImage text = m_layer.convertToFormat(QImage::Format_ARGB32);
        const QRgb transparent = layerColour().rgb();
        for (int y = 0; y < text.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(text.scanLine(y));
            for (int x = 0; x < text.width(); ++x)
                if (row[x] == transparent)
                    row[x] = 0;
        }
        composed.drawImage(0, 0, text);
    } else {
        // Without a tile, the layer, filled with the background colour, is the whole picture.
        composed.drawImage(0, 0, m_layer);
    }
    composed.end();
    update();
}

// Before the first tick there is nothing composed, so the background colour is shown.
void CCreditsCtrl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (m_composed.isNull())
        painter.fillRect(rect(), m_background);
    else
        painter.drawPixmap(0, 0, m_composed);
}

// The dialog has no window frame, so the raised two-pixel panel gives it its border.
CAboutBox::CAboutBox(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName("AboutBox");
    setWindowTitle(QStringLiteral("关于 Velkor"));
    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::Panel);
    frame->setFrameShadow(QFrame::Raised);
    frame->setLineWidth(2);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);

    auto* header = new QLabel(frame);
    header->setPixmap(AboutHeaderPicture());
    auto* about = new QLabel(QStringLiteral("Velkor %1\n\n"
                                            "为汇编语言课程而作的\n"
                                            "集成开发环境:\n"
                                            "编辑、汇编、连接、\n"
                                            "运行和调试 DOS 程序。\n\n"
                                            "汇编器 mk\n连接器 on\n调试器 debug")
                                 .arg(QString::fromUtf8(kVersionLabel)),
                             frame);
    about->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    about->setContentsMargins(8, 4, 4, 4);
    auto* close = new QPushButton(QStringLiteral("确定"), frame);
    close->setObjectName("closeButton");
    close->setDefault(true);
    // Closing through the button rejects, so exec returns Rejected.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    m_credits = new CCreditsCtrl(frame);
    // A fixed size keeps the layer's size constant, so Tick never rebuilds it and loses the
    // scroll.
    m_credits->setFixedSize(250, 224);

    // Header across both columns; the text at the left; the credits at the right over rows 1 and
    // 2; the close button at the bottom left. Column 0 takes any spare width.
    auto* grid = new QGridLayout(frame);
    grid->setContentsMargins(2, 2, 8, 8);
    grid->addWidget(header, 0, 0, 1, 2);
    grid->addWidget(about, 1, 0);
    grid->addWidget(m_credits, 1, 1, 2, 1);
    auto* closeRow = new QHBoxLayout;
    closeRow->setContentsMargins(8, 0, 8, 0);
    closeRow->addWidget(close);
    grid->addLayout(closeRow, 2, 0, Qt::AlignBottom);
    grid->setColumnStretch(0, 1);

    // Everything is set before Start. Speed 2 keeps its table value, and transparent text with a
    // tile selects the grey layer fill.
    m_credits->SetText(ProgramCredits(), '|');
    m_credits->SetSpeed(2);
    m_credits->SetBackgroundColour(QColor(0x64, 0x64, 0x64));
    m_credits->SetTransparentText(true);
    m_credits->SetBackground(CreditsBackgroundTile());
    m_credits->Start();
}

// The box lives on the stack and is destroyed when exec returns.
void ShowAboutBox(QWidget* parent) {
    CAboutBox box(parent);
    box.exec();
}

} // namespace velkor
