// Painting the DOS screen and forwarding the keyboard.
#include "dosscreen/widgets/dos_screen_window.h"

#include "base/cp437.h"
#include "dosscreen/bios_keys.h"

#include <QAction>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <array>

namespace velkor {

namespace {

using machine::kTextColumns;
using machine::kTextRows;

// The characters' height in pixels: the smallest window, and the largest a big one gets.
constexpr int kSmallestFontPixels = 16;
constexpr int kLargestFontPixels = 64;

// How often the window looks for a new picture.
constexpr int kRefreshMilliseconds = 30;

// The 16 colours of the CGA text modes.
constexpr std::array<QRgb, 16> kTextColours = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

QColor foreground(std::uint8_t attribute) {
    return QColor::fromRgb(kTextColours[attribute & 0x0F]);
}
// Bit 7 makes text blink on a real screen; here it stays steady, on the dark background.
QColor background(std::uint8_t attribute) {
    return QColor::fromRgb(kTextColours[(attribute >> 4) & 0x07]);
}

// The box-drawing characters 179 (│) to 218 (┌) as their four arms, up, right, down and left:
// 0 none, 1 a single line, 2 a double line. Drawn as lines rather than from a font, so that
// the lines of neighbouring cells always meet.
constexpr std::array<std::array<std::uint8_t, 4>, 40> kBoxArms = {{
    {1, 0, 1, 0}, {1, 0, 1, 1}, {1, 0, 1, 2}, {2, 0, 2, 1}, {0, 0, 2, 1}, // │┤╡╢╖
    {0, 0, 1, 2}, {2, 0, 2, 2}, {2, 0, 2, 0}, {0, 0, 2, 2}, {2, 0, 0, 2}, // ╕╣║╗╝
    {2, 0, 0, 1}, {1, 0, 0, 2}, {0, 0, 1, 1}, {1, 1, 0, 0}, {1, 1, 0, 1}, // ╜╛┐└┴
    {0, 1, 1, 1}, {1, 1, 1, 0}, {0, 1, 0, 1}, {1, 1, 1, 1}, {1, 2, 1, 0}, // ┬├─┼╞
    {2, 1, 2, 0}, {2, 2, 0, 0}, {0, 2, 2, 0}, {2, 2, 0, 2}, {0, 2, 2, 2}, // ╟╚╔╩╦
    {2, 2, 2, 0}, {0, 2, 0, 2}, {2, 2, 2, 2}, {1, 2, 0, 2}, {2, 1, 0, 1}, // ╠═╬╧╨
    {0, 2, 1, 2}, {0, 1, 2, 1}, {2, 1, 0, 0}, {1, 2, 0, 0}, {0, 2, 1, 0}, // ╤╥╙╘╒
    {0, 1, 2, 0}, {2, 1, 2, 1}, {1, 2, 1, 2}, {1, 0, 0, 1}, {0, 1, 1, 0}, // ╓╫╪┘┌
}};
constexpr std::uint8_t kFirstBoxCode = 179, kLastBoxCode = 218;

// Directions in the order of the arms.
constexpr std::array<QPointF, 4> kDirections = {QPointF(0, -1), QPointF(1, 0), QPointF(0, 1),
                                                QPointF(-1, 0)};

void paintBox(QPainter& painter, const QRectF& cell, const std::array<std::uint8_t, 4>& arms) {
    const QPointF centre(std::floor(cell.center().x()) + 0.5, std::floor(cell.center().y()) + 0.5);
    const double gap = std::max(1.0, std::round(cell.width() / 5));
    // From the centre to the cell's edge along each direction (a little past it, so that the
    // lines of neighbouring cells overlap).
    const std::array<double, 4> reach = {
        centre.y() - cell.top() + 0.5, cell.right() - centre.x() + 1.5,
        cell.bottom() - centre.y() + 1.5, centre.x() - cell.left() + 0.5};
    for (int arm = 0; arm < 4; ++arm) {
        if (arms[arm] == 0)
            continue;
        const QPointF along = kDirections[arm];
        const int opposite = (arm + 2) % 4;
        if (arms[arm] == 1) {
            // A single line meets a double one at its near side when nothing goes on.
            const int left = (arm + 3) % 4, right = (arm + 1) % 4;
            const double start =
                arms[opposite] == 0 && (arms[left] == 2 || arms[right] == 2) ? gap : 0;
            painter.drawLine(centre + along * start, centre + along * reach[arm]);
            continue;
        }
        // A double line: one line on each side of the axis. Each stops where the line of the
        // arm on its side turns off, or runs on when nothing turns off there.
        for (const int side : {(arm + 3) % 4, (arm + 1) % 4}) {
            const QPointF offset = kDirections[side] * gap;
            double start = 0;
            if (arms[side] == 2)
                start = gap;
            else if (arms[side] == 0 && arms[opposite] == 0 && arms[(side + 2) % 4] == 2)
                start = -gap;
            painter.drawLine(centre + offset + along * start, centre + offset + along * reach[arm]);
        }
    }
}

// The block characters: full, lower half, left half, right half, upper half.
bool paintBlock(QPainter& painter, const QRect& cell, std::uint8_t code, const QColor& colour) {
    const int halfWidth = cell.width() / 2, halfHeight = cell.height() / 2;
    QRect part;
    switch (code) {
    case 219:
        part = cell;
        break;
    case 220:
        part = cell.adjusted(0, halfHeight, 0, 0);
        break;
    case 221:
        part = cell.adjusted(0, 0, -(cell.width() - halfWidth), 0);
        break;
    case 222:
        part = cell.adjusted(halfWidth, 0, 0, 0);
        break;
    case 223:
        part = cell.adjusted(0, 0, 0, -(cell.height() - halfHeight));
        break;
    case 176:
    case 177:
    case 178: {
        const Qt::BrushStyle shade = code == 176   ? Qt::Dense6Pattern
                                     : code == 177 ? Qt::Dense4Pattern
                                                   : Qt::Dense2Pattern;
        painter.fillRect(cell, QBrush(colour, shade));
        return true;
    }
    default:
        return false;
    }
    painter.fillRect(part, colour);
    return true;
}

} // namespace

DosScreenView::DosScreenView(QWidget* parent) : QWidget(parent) {
    setObjectName("dosScreenView");
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_font = QFont(QStringLiteral("DejaVu Sans Mono"));
    m_font.setStyleHint(QFont::Monospace);
    useFontSize(kSmallestFontPixels);
    m_smallest = {m_cellWidth * kTextColumns, m_cellHeight * kTextRows};
    setMinimumSize(m_smallest);
}

QSize DosScreenView::sizeHint() const {
    return m_smallest;
}

QSize DosScreenView::useFontSize(int pixels) {
    m_font.setPixelSize(pixels);
    const QFontMetrics metrics(m_font);
    m_cellWidth = std::max(8, metrics.horizontalAdvance(QLatin1Char('M')));
    m_cellHeight = std::max(14, metrics.height());
    m_ascent = metrics.ascent();
    return {m_cellWidth * kTextColumns, m_cellHeight * kTextRows};
}

void DosScreenView::resizeEvent(QResizeEvent*) {
    // The largest characters whose 80 x 25 cells fit the view.
    int pixels = kSmallestFontPixels;
    while (pixels < kLargestFontPixels) {
        const QSize cells = useFontSize(pixels + 1);
        if (cells.width() > width() || cells.height() > height())
            break;
        ++pixels;
    }
    useFontSize(pixels);
}

void DosScreenView::setPicture(ScreenPicture picture) {
    if (SameScreen(picture, m_picture))
        return; // a program that runs without drawing costs no painting
    m_picture = std::move(picture);
    update();
}

QRect DosScreenView::screenRect() const {
    QRect area(0, 0, m_cellWidth * kTextColumns, m_cellHeight * kTextRows);
    area.moveCenter(rect().center());
    return area;
}

QRect DosScreenView::cellRect(int row, int column) const {
    const QRect area = screenRect();
    return {area.left() + column * m_cellWidth, area.top() + row * m_cellHeight, m_cellWidth,
            m_cellHeight};
}

void DosScreenView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (m_picture.graphics)
        paintGraphics(painter);
    else if (!m_picture.cells.empty())
        paintText(painter);
}

void DosScreenView::paintText(QPainter& painter) {
    painter.setFont(m_font);
    for (int row = 0; row < kTextRows; ++row) {
        for (int column = 0; column < kTextColumns; ++column) {
            const machine::Cell cell = m_picture.cell(row, column);
            const QRect place = cellRect(row, column);
            painter.fillRect(place, background(cell.attribute));
            const std::uint8_t code = cell.character;
            if (code == 0 || code == ' ' || code == 255)
                continue;
            const QColor colour = foreground(cell.attribute);
            if (paintBlock(painter, place, code, colour))
                continue;
            painter.setPen(colour);
            if (code >= kFirstBoxCode && code <= kLastBoxCode) {
                painter.setPen(QPen(colour, 1.0, Qt::SolidLine, Qt::SquareCap));
                paintBox(painter, place, kBoxArms[code - kFirstBoxCode]);
                continue;
            }
            painter.drawText(QPoint(place.left(), place.top() + m_ascent),
                             QString(QChar(Cp437ToUnicode(code))));
        }
    }
    // The cursor as the BIOS shapes it, in lines of an 8-line character cell; it does not blink.
    const machine::CursorPosition at = m_picture.cursor;
    if (!m_picture.cursorVisible || at.row < 0 || at.row >= kTextRows || at.column < 0 ||
        at.column >= kTextColumns)
        return;
    const int first = (m_picture.cursorShape >> 8) & 0x1F, last = m_picture.cursorShape & 0x1F;
    if (first > last || first > 7)
        return;
    const QRect place = cellRect(at.row, at.column);
    const int top = place.top() + m_cellHeight * first / 8;
    const int bottom = place.top() + m_cellHeight * (std::min(last, 7) + 1) / 8;
    painter.fillRect(QRect(place.left(), top, m_cellWidth, std::max(2, bottom - top)),
                     foreground(m_picture.cell(at.row, at.column).attribute));
}

void DosScreenView::paintGraphics(QPainter& painter) {
    QImage image(machine::kGraphicsWidth, machine::kGraphicsHeight, QImage::Format_Indexed8);
    QList<QRgb> colours;
    colours.reserve(256);
    for (const machine::Rgb& rgb : m_picture.palette)
        colours.push_back(qRgb(rgb.red * 255 / 63, rgb.green * 255 / 63, rgb.blue * 255 / 63));
    image.setColorTable(colours);
    for (int y = 0; y < machine::kGraphicsHeight; ++y)
        std::copy_n(m_picture.pixels.data() + y * machine::kGraphicsWidth, machine::kGraphicsWidth,
                    image.scanLine(y));
    // The picture fills a 4:3 screen, as a monitor shows 320 x 200.
    const QRect area = rect();
    QSize size(4, 3);
    size.scale(area.size(), Qt::KeepAspectRatio);
    QRect target(QPoint(0, 0), size);
    target.moveCenter(area.center());
    painter.drawImage(target, image);
}

bool DosScreenView::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        // Keys belong to the program while the screen has the focus, before any shortcut.
        auto* key = static_cast<QKeyEvent*>(event);
        if (IsBreakKey(key->key(), key->modifiers()) ||
            BiosKeyFor(key->key(), key->modifiers(), key->text())) {
            event->accept();
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            keyPressEvent(key); // Tab goes to the program, not to the next widget
            return true;
        }
    }
    return QWidget::event(event);
}

void DosScreenView::keyPressEvent(QKeyEvent* event) {
    if (IsBreakKey(event->key(), event->modifiers())) {
        if (m_onBreak)
            m_onBreak();
        return;
    }
    if (m_session == nullptr)
        return;
    m_session->setShiftFlags(BiosShiftFlags(event->modifiers()));
    if (const std::optional<machine::Key> key =
            BiosKeyFor(event->key(), event->modifiers(), event->text()))
        m_session->pressKey(*key);
}

void DosScreenView::keyReleaseEvent(QKeyEvent* event) {
    if (m_session == nullptr || event->isAutoRepeat())
        return;
    m_session->setShiftFlags(BiosShiftFlags(event->modifiers()));
    if (const std::optional<machine::Key> key =
            BiosKeyFor(event->key(), event->modifiers(), event->text());
        key && key->scan != 0)
        m_session->releaseKey(key->scan);
}

DosScreenWindow::DosScreenWindow(QWidget* parent, const QString& programName)
    : QWidget(parent, Qt::Window), m_session(std::make_unique<RunSession>()),
      m_view(new DosScreenView(this)), m_status(new QLabel(this)),
      m_stop(new QAction(QStringLiteral("停止(&S)"), this)), m_timer(new QTimer(this)) {
    setObjectName("dosScreenWindow");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("DOS 屏幕 - %1").arg(programName));
    m_stop->setObjectName("stopAction");
    m_stop->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Pause));
    m_stop->setToolTip(QStringLiteral("停止运行程序 (Ctrl+Break)"));
    connect(m_stop, &QAction::triggered, this, [this] { m_session->requestStop(); });
    auto* bar = new QToolBar(this);
    bar->addAction(m_stop);
    m_status->setObjectName("statusLine");
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_view->setSession(m_session.get());
    m_view->setOnBreak([this] { m_session->requestStop(); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 4);
    layout->setSpacing(2);
    layout->addWidget(bar);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_status);
    m_status->setContentsMargins(6, 0, 6, 0);

    m_timer->setInterval(kRefreshMilliseconds);
    connect(m_timer, &QTimer::timeout, this, &DosScreenWindow::refresh);
    setFocusProxy(m_view);
}

// Stops the program and waits for its thread: it ends before its next instruction.
DosScreenWindow::~DosScreenWindow() = default;

bool DosScreenWindow::start(const std::filesystem::path& program,
                            const std::filesystem::path& workingFolder) {
    const bool started = m_session->start(program, workingFolder);
    refresh();
    if (started)
        m_timer->start();
    m_view->setFocus();
    return started;
}

void DosScreenWindow::refresh() {
    const std::uint64_t generation = m_session->generation();
    if (generation == m_shownGeneration)
        return;
    m_shownGeneration = generation;
    // The status first: once it says the run is over, the picture taken after it is the last.
    const RunStatus status = m_session->status();
    m_view->setPicture(m_session->picture());
    m_status->setText(QString::fromStdString(status.message));
    // What went wrong stands out; an end or a stop reads as plain text.
    m_status->setStyleSheet(status.state == RunState::Faulted ? QStringLiteral("color: #b00000;")
                                                              : QString());
    m_stop->setEnabled(status.running());
    if (!status.running())
        m_timer->stop();
}

} // namespace velkor
