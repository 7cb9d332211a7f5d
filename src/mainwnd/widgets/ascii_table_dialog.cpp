// Drawing and showing the ASCII table.
#include "mainwnd/widgets/ascii_table_dialog.h"

#include "mainwnd/ascii_chart.h"

#include <QMouseEvent>
#include <QPainter>

#include <array>

namespace velkor {

namespace {

constexpr int kHeaderHeight = 26;
constexpr int kRowHeight = (kAsciiPictureHeight - kHeaderHeight) / kAsciiBlockRows; // 15
// The first block has Ctrl, Dec, Hex, Char and Code; the others Dec, Hex, Char.
constexpr std::array<int, 5> kFirstBlockColumns = {26, 26, 26, 26, 37};
constexpr std::array<int, 3> kBlockColumns = {33, 33, 32};

void cell(QPainter& p, int x, int y, int width, const QString& text) {
    p.drawText(QRect(x, y, width, kRowHeight), Qt::AlignCenter, text);
}

} // namespace

QImage AsciiTablePicture() {
    QImage image(kAsciiPictureWidth, kAsciiPictureHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    QFont font("DejaVu Sans Mono");
    font.setPixelSize(11);
    font.setStyleStrategy(QFont::NoAntialias); // the picture has one bit per pixel
    QFont headingFont = font;
    headingFont.setBold(true);
    p.setPen(Qt::black);

    int x = 0;
    for (int block = 0; block < 4; ++block) {
        const bool first = block == 0;
        const QStringList headings = first ? QStringList{"Ctrl", "Dec", "Hex", "Char", "Code"}
                                           : QStringList{"Dec", "Hex", "Char"};
        std::vector<int> widths =
            first ? std::vector<int>(kFirstBlockColumns.begin(), kFirstBlockColumns.end())
                  : std::vector<int>(kBlockColumns.begin(), kBlockColumns.end());
        int columnX = x;
        p.setFont(headingFont);
        for (int c = 0; c < headings.size(); ++c) {
            p.drawText(QRect(columnX, 0, widths[c], kHeaderHeight), Qt::AlignCenter, headings[c]);
            columnX += widths[c];
        }
        const int blockWidth = columnX - x;
        p.setFont(font);
        for (int row = 0; row < kAsciiBlockRows; ++row) {
            const AsciiEntry entry = AsciiChartEntry(block * kAsciiBlockRows + row);
            const int y = kHeaderHeight + row * kRowHeight;
            QStringList texts;
            if (first)
                texts << QString::fromStdString(entry.ctrl);
            texts << QString::fromStdString(entry.dec) << QString::fromStdString(entry.hex)
                  << QString::fromStdString(entry.glyph);
            if (first)
                texts << QString::fromStdString(entry.name);
            int cx = x;
            for (int c = 0; c < texts.size(); ++c) {
                cell(p, cx, y, widths[c], texts[c]);
                cx += widths[c];
            }
            if (row % 4 == 3 && row + 1 < kAsciiBlockRows)
                p.drawLine(x + 3, y + kRowHeight - 1, x + blockWidth - 4, y + kRowHeight - 1);
        }
        p.drawLine(x, kHeaderHeight - 2, x + blockWidth - 1, kHeaderHeight - 2);
        if (block > 0)
            p.fillRect(QRect(x - 1, 0, 2, kAsciiPictureHeight), Qt::black);
        x += blockWidth;
    }
    p.drawRect(0, 0, kAsciiPictureWidth - 1, kAsciiPictureHeight - 1);
    p.end();
    return image.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
}

CAsciiTableDialog::CAsciiTableDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_picture(AsciiTablePicture()) {
    setObjectName("AsciiTable");
    setModal(true);
    setFixedSize(m_picture.size());
}

void CAsciiTableDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(0, 0, m_picture);
}

void CAsciiTableDialog::mousePressEvent(QMouseEvent* event) {
    accept();
    QDialog::mousePressEvent(event);
}

} // namespace velkor
