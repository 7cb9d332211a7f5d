// The menus' dressing, as a proxy style over the application's style: menu
// items show their command's tool-bar image, checked items without an image
// show the check image, disabled images are embossed, separators are etched,
// and menu-bar items are flat with a raised frame under the mouse and a
// sunken one while their menu is open. Mnemonic keys inside an open menu
// follow the menu rule (the last item with the letter runs).
#pragma once

#include <QProxyStyle>

class QApplication;

namespace velkor {

class CMenuDressingStyle final : public QProxyStyle {
    Q_OBJECT

public:
    CMenuDressingStyle();

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
};

// Installs the style for the whole application (menu bars, popups and context
// menus alike) and the mnemonic rule for open menus. Call once, after the
// QApplication exists; the application owns the style.
void InstallMenuDressing(QApplication& application);

// The embossed look of a disabled image: a white copy one pixel down and
// right under a grey silhouette.
QPixmap EmbossedPixmap(const QPixmap& image);

} // namespace velkor
