// Drawing of the dressing pictures.
#include "dressing/widgets/dressing_pictures.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace velkor {

namespace {

QFont font(const char* family, int pixels, bool bold = false) {
    QFont f(QString::fromUtf8(family));
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

// A chip with "ASM" on it: the program's emblem.
void drawEmblem(QPainter& painter, const QRectF& box) {
    // The painter's state is saved and restored, so callers keep their pen, brush and font. Four
    // pins on each side sit at fifths of the height and reach 6 pixels outside the box, so callers
    // leave that margin. The text is a third of the box's height.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(200, 200, 210), 2));
    const double pinStep = box.height() / 5;
    for (int i = 1; i < 5; ++i) {
        const double y = box.top() + i * pinStep;
        painter.drawLine(QPointF(box.left() - 6, y), QPointF(box.left(), y));
        painter.drawLine(QPointF(box.right(), y), QPointF(box.right() + 6, y));
    }
    painter.setPen(QPen(QColor(20, 20, 30), 1));
    painter.setBrush(QColor(45, 45, 60));
    painter.drawRoundedRect(box, 4, 4);
    painter.setPen(QColor(255, 210, 80));
    painter.setFont(font("DejaVu Sans", int(box.height() / 3), true));
    painter.drawText(box, Qt::AlignCenter, "ASM");
    painter.restore();
}

} // namespace

// Drawn once, on the first call, into a function-local static; later calls return the same
// picture. Like any QPixmap, it needs the application to exist first.
QPixmap SplashPicture() {
    static const QPixmap picture = [] {
        QPixmap pixmap(480, 300);
        QPainter painter(&pixmap);
        QLinearGradient ground(0, 0, 0, pixmap.height());
        ground.setColorAt(0, QColor(16, 40, 96));
        ground.setColorAt(1, QColor(60, 120, 190));
        painter.fillRect(pixmap.rect(), ground);
        drawEmblem(painter, QRectF(40, 90, 110, 110));
        painter.setPen(Qt::white);
        painter.setFont(font("DejaVu Sans", 48, true));
        painter.drawText(QRectF(180, 70, 290, 64), Qt::AlignLeft | Qt::AlignVCenter, "Velkor");
        painter.setFont(font("WenQuanYi Micro Hei", 22));
        painter.drawText(QRectF(182, 136, 290, 34), Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("汇编语言集成开发环境"));
        painter.setPen(QColor(200, 220, 255));
        painter.setFont(font("WenQuanYi Micro Hei", 13));
        painter.drawText(QRectF(182, 176, 290, 24), Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("编辑 · 汇编 · 连接 · 运行 · 调试"));
        painter.setPen(QColor(255, 255, 255, 90));
        // The outline is inset by one pixel on the right and bottom so all four edges fall inside
        // the pixmap.
        painter.drawRect(pixmap.rect().adjusted(0, 0, -1, -1));
        return pixmap;
    }();
    return picture;
}

QPixmap AboutHeaderPicture() {
    static const QPixmap picture = [] {
        QPixmap pixmap(400, 76);
        QPainter painter(&pixmap);
        // The gradient runs left to right, unlike the splash's top to bottom.
        QLinearGradient ground(0, 0, pixmap.width(), 0);
        ground.setColorAt(0, QColor(16, 40, 96));
        ground.setColorAt(1, QColor(80, 140, 200));
        painter.fillRect(pixmap.rect(), ground);
        drawEmblem(painter, QRectF(16, 13, 50, 50));
        painter.setPen(Qt::white);
        painter.setFont(font("DejaVu Sans", 30, true));
        painter.drawText(QRectF(84, 4, 300, 40), Qt::AlignLeft | Qt::AlignVCenter, "Velkor");
        painter.setFont(font("WenQuanYi Micro Hei", 15));
        painter.drawText(QRectF(86, 42, 300, 26), Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("可视化汇编语言集成开发环境"));
        return pixmap;
    }();
    return picture;
}

QPixmap CreditsBackgroundTile() {
    static const QPixmap picture = [] {
        // The line across the bottom row separates the tiled copies vertically.
        QPixmap pixmap(64, 64);
        pixmap.fill(QColor(0x30, 0x34, 0x48));
        QPainter painter(&pixmap);
        painter.setPen(QColor(0x3C, 0x42, 0x5C));
        painter.setFont(font("DejaVu Sans Mono", 11));
        painter.drawText(QRectF(0, 0, 64, 32), Qt::AlignCenter, "MOV");
        painter.drawText(QRectF(0, 32, 64, 32), Qt::AlignCenter, "INT");
        painter.drawLine(0, 63, 63, 63);
        return pixmap;
    }();
    return picture;
}

QPixmap CreditsPicture(const QString& name) {
    // The name is checked before the static, so an unknown name returns a null pixmap and never
    // builds the picture.
    if (name != QLatin1String("BITMAP1"))
        return {};
    static const QPixmap picture = [] {
        // Light grey (0xC0C0C0) is transparent in the credits, so it frames the emblem.
        QPixmap pixmap(120, 90);
        pixmap.fill(QColor(0xC0, 0xC0, 0xC0));
        QPainter painter(&pixmap);
        drawEmblem(painter, QRectF(30, 15, 60, 60));
        return pixmap;
    }();
    return picture;
}

// Not cached: drawn anew on each call with a transparent ground. The stroke is placed in
// proportions of the size; at 19 its points are about (4.75, 9.5), (7.98, 12.92) and (14.44, 5.7).
QPixmap MenuCheckImage(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(20, 20, 20), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath tick;
    tick.moveTo(size * 0.25, size * 0.5);
    tick.lineTo(size * 0.42, size * 0.68);
    tick.lineTo(size * 0.76, size * 0.3);
    painter.drawPath(tick);
    return pixmap;
}

} // namespace velkor
