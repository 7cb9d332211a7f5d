// Menu drawing over the base style, and the event filter that applies the
// mnemonic rule to open menus.
#include "dressing/widgets/menu_style.h"

#include "dressing/menu_rules.h"
#include "dressing/widgets/dressing_pictures.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QStyleOptionMenuItem>

#include <algorithm>

namespace velkor {

namespace {

// Side of the check image given to checked items that have no image.
constexpr int kImageSize = 19;

// Three-dimensional frame: `light` at the top and left, `dark` at the bottom and right.
void frame3d(QPainter& painter, const QRect& rect, const QColor& light, const QColor& dark) {
    painter.save();
    painter.setPen(light);
    painter.drawLine(rect.topLeft(), rect.topRight());
    painter.drawLine(rect.topLeft(), rect.bottomLeft());
    painter.setPen(dark);
    painter.drawLine(rect.bottomLeft(), rect.bottomRight());
    painter.drawLine(rect.topRight(), rect.bottomRight());
    painter.restore();
}

// Installed on the whole application, so it sees every event of every object; only key presses
// sent to a QMenu are handled.
class MnemonicFilter final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* menu = qobject_cast<QMenu*>(watched);
        if (!menu || event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        // Only a single ASCII letter or digit without Ctrl or Alt goes on; every other key is left
        // to QMenu's own handling.
        if (text.size() != 1 || text[0].unicode() > 0x7F || !text[0].isLetterOrNumber() ||
            (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
            return false;
        // The texts match the actions one for one, so the index found picks the action. Separators
        // and hidden actions get empty text, which MenuMnemonicMatch skips, so the indices stay
        // aligned.
        std::vector<std::string> texts;
        const QList<QAction*> actions = menu->actions();
        for (QAction* action : actions)
            texts.push_back(action->isSeparator() || !action->isVisible()
                                ? std::string()
                                : action->text().toStdString());
        // The character fits in a char because it was checked to be at most 0x7F.
        const int found = MenuMnemonicMatch(char(text[0].unicode()), texts);
        if (found < 0)
            return false;
        QAction* action = actions[found];
        menu->setActiveAction(action);
        // Returning true consumes the key, so QMenu's own mnemonic search, which could choose a
        // different item, never runs.
        if (action->menu() || !action->isEnabled())
            return true; // a popup opens as the active item; a disabled item only highlights
        // Close the whole chain of open menus, then run the command.
        while (auto* open = qobject_cast<QMenu*>(QApplication::activePopupWidget()))
            open->close();
        // The command runs only after every menu is closed.
        action->trigger();
        return true;
    }
};

} // namespace

CMenuDressingStyle::CMenuDressingStyle() : QProxyStyle() {}

// A pixel counts as ink when it is not fully transparent and its grey is below 192. Black becomes
// grey at its place and white one pixel down and right, while pure white vanishes. The white copy
// is drawn first so the grey covers it, leaving white only on the lower-right edges; its last row
// and column fall outside the same-sized result.
QPixmap EmbossedPixmap(const QPixmap& image) {
    QImage silhouette = image.toImage().convertToFormat(QImage::Format_ARGB32);
    QImage white = silhouette;
    for (int y = 0; y < silhouette.height(); ++y) {
        for (int x = 0; x < silhouette.width(); ++x) {
            const int alpha = qAlpha(silhouette.pixel(x, y));
            // Dark pixels form the shape; light ones vanish, as in the classic look.
            const bool ink = alpha > 0 && qGray(silhouette.pixel(x, y)) < 192;
            silhouette.setPixel(x, y, ink ? qRgba(128, 128, 128, 255) : qRgba(0, 0, 0, 0));
            white.setPixel(x, y, ink ? qRgba(255, 255, 255, 255) : qRgba(0, 0, 0, 0));
        }
    }
    QPixmap result(image.size());
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.drawImage(1, 1, white);
    painter.drawImage(0, 0, silhouette);
    return result;
}

void CMenuDressingStyle::drawControl(ControlElement element, const QStyleOption* option,
                                     QPainter* painter, const QWidget* widget) const {
    const QPalette& palette = option->palette;
    if (element == CE_MenuItem) {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        // Etched separator: a dark line and a light one just below, centred and inset 2 pixels; in
        // a rect 8 high the dark line is at top + 3.
        if (item && item->menuItemType == QStyleOptionMenuItem::Separator) {
            const QRect r = option->rect;
            painter->fillRect(r, palette.window());
            const int y = r.top() + r.height() / 2 - 1;
            painter->setPen(palette.color(QPalette::Dark));
            painter->drawLine(r.left() + 2, y, r.right() - 2, y);
            painter->setPen(palette.color(QPalette::Light));
            painter->drawLine(r.left() + 2, y + 1, r.right() - 2, y + 1);
            return;
        }
        if (item) {
            // A copy is changed so the caller's option stays as it was.
            QStyleOptionMenuItem dressed = *item;
            const bool enabled = option->state & State_Enabled;
            // A checked item without an image takes the check image as its image and is made not
            // checkable, so the base style does not draw its own check as well.
            if (dressed.icon.isNull() && dressed.checked &&
                dressed.checkType != QStyleOptionMenuItem::NotCheckable) {
                dressed.icon = QIcon(MenuCheckImage(kImageSize));
                dressed.checkType = QStyleOptionMenuItem::NotCheckable;
            }
            // The base style greys a disabled image its own way (or not at
            // all); the embossed image is painted here instead.
            const bool withImage = !dressed.icon.isNull();
            const int size = pixelMetric(PM_SmallIconSize, option, widget);
            // The image column starts 4 pixels in and is at least 20 wide.
            const QRect square(option->rect.left() + 4, option->rect.top(),
                               std::max(item->maxIconWidth, 20), option->rect.height());
            const auto drawCentred = [&](const QPixmap& image) {
                painter->drawPixmap(square.left() + (square.width() - image.width()) / 2,
                                    square.top() + (square.height() - image.height()) / 2, image);
            };
            QPixmap embossed;
            // The image is taken out of the option, so the base style draws none, and the embossed
            // copy is drawn centred afterwards.
            if (!enabled && withImage) {
                embossed = EmbossedPixmap(dressed.icon.pixmap(size));
                dressed.icon = QIcon();
            }
            QProxyStyle::drawControl(element, &dressed, painter, widget);
            if (!embossed.isNull())
                drawCentred(embossed);
            // A highlighted command with an image is highlighted in its text
            // area only; its image stands on the menu colour in a raised frame.
            if (enabled && withImage && (option->state & State_Selected)) {
                // The frame reaches 3 pixels past the image column. At left 0 with maxIconWidth
                // 16, the column is 4..23 and the frame is 26 wide. It is filled with the menu
                // colour to take back the highlight there.
                const QRect frame(option->rect.left(), option->rect.top(),
                                  square.right() + 3 - option->rect.left(), option->rect.height());
                painter->fillRect(frame, palette.window());
                drawCentred(dressed.icon.pixmap(size));
                frame3d(*painter, frame.adjusted(1, 1, -1, -1), palette.color(QPalette::Light),
                        palette.color(QPalette::Dark));
            }
            return;
        }
    }
    // Hot means enabled and under the mouse; open adds the sunken state. An open item's text
    // shifts 2 right and 1 down, and its frame colours swap to look pressed.
    if (element == CE_MenuBarItem) {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (item) {
            const QRect r = option->rect;
            painter->fillRect(r, palette.window());
            const bool enabled = option->state & State_Enabled;
            const bool hot = enabled && (option->state & State_Selected);
            const bool open = hot && (option->state & State_Sunken);
            const QRect textRect = open ? r.translated(2, 1) : r;
            const int flags = Qt::AlignCenter | Qt::TextShowMnemonic | Qt::TextSingleLine;
            drawItemText(painter, textRect, flags, palette, enabled, item->text,
                         QPalette::WindowText);
            if (open)
                frame3d(*painter, r, palette.color(QPalette::Dark), palette.color(QPalette::Light));
            else if (hot)
                frame3d(*painter, r, palette.color(QPalette::Light), palette.color(QPalette::Dark));
            return;
        }
    }
    // Every other element, and any option that is not a menu item, goes to the base style
    // unchanged.
    QProxyStyle::drawControl(element, option, painter, widget);
}

int CMenuDressingStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                                  QStyleHintReturn* returnData) const {
    // Mnemonics are underlined at all times, as in the classic menus.
    if (hint == SH_UnderlineShortcut)
        return 1;
    // Every other hint is the base style's.
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

void InstallMenuDressing(QApplication& application) {
    // QApplication::setStyle takes ownership of the style. The filter is a child of the
    // application, so it is deleted with it.
    application.setStyle(new CMenuDressingStyle);
    application.installEventFilter(new MnemonicFilter(&application));
}

} // namespace velkor
