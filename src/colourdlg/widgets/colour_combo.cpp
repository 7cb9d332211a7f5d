// Swatch painting for the list and for the closed field: the item rectangle
// shrunk by one pixel, filled with the swatch, a focus rectangle when selected.
#include "colourdlg/widgets/colour_combo.h"

#include "colourdlg/palette.h"

#include <QApplication>
#include <QPainter>
#include <QStylePainter>
#include <QStyledItemDelegate>

namespace velkor {

namespace {

QColor toQColor(ColourRef colour) {
    return QColor(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
}

// Dark enough for the white caption to stay readable.
const QColor kAutomaticFill(0x30, 0x30, 0x50);

void paintSwatch(QPainter& painter, QRect rect, int entry, bool selected) {
    if (entry < 0 || entry >= kPaletteSize)
        return; // no item: nothing to paint
    rect.adjust(1, 1, -1, -1);
    const bool automatic = entry == kAutomaticEntry;
    painter.fillRect(rect, automatic ? kAutomaticFill
                                     : toQColor(ColourForEntry(entry, WindowTextColour())));
    if (selected) {
        QPen dotted(Qt::white, 1, Qt::DotLine);
        painter.setPen(dotted);
        painter.drawRect(rect.adjusted(0, 0, -1, -1));
        painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
        painter.drawRect(rect.adjusted(1, 1, -2, -2));
    }
    if (automatic) {
        painter.setPen(Qt::white);
        painter.drawText(rect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
                         QStringLiteral("Automatic"));
    }
}

class SwatchDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        painter->save();
        painter->fillRect(option.rect, option.palette.base());
        paintSwatch(*painter, option.rect, index.row(), option.state & QStyle::State_Selected);
        painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return QStyledItemDelegate::sizeHint(option, index).expandedTo(QSize(60, 18));
    }
};

} // namespace

ColourRef WindowTextColour() {
    const QColor text = QApplication::palette().color(QPalette::Active, QPalette::WindowText);
    return rgb(unsigned(text.red()), unsigned(text.green()), unsigned(text.blue()));
}

CColorCombo::CColorCombo(QWidget* parent) : QComboBox(parent) {
    setItemDelegate(new SwatchDelegate(this));
    for (int i = 0; i < kPaletteSize; ++i)
        addItem(QString());
    setCurrentIndex(0);
    setMaxVisibleItems(10);
}

void CColorCombo::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    paintSwatch(painter, field, currentIndex(), hasFocus());
}

} // namespace velkor
