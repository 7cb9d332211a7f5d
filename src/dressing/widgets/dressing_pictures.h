// The window dressing's own pictures, drawn in code: the splash picture, the
// About box's header and credits pictures and background tile, and the
// menus' check image. Each is drawn once and kept.
#pragma once

#include <QPixmap>
#include <QString>

namespace velkor {

QPixmap SplashPicture();                     // 480 x 300
QPixmap AboutHeaderPicture();                // across the top of the About box
QPixmap CreditsBackgroundTile();             // tiled behind the credits
QPixmap CreditsPicture(const QString& name); // "BITMAP1"; null for unknown names
QPixmap MenuCheckImage(int size);            // the check mark of checked items without an image

} // namespace velkor
