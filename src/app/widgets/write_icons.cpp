// Writes the program icon as PNG files of the icon theme's sizes, for the
// install rules: write_icons FOLDER SIZE... writes FOLDER/SIZE.png for each.
#include "base/widgets/pictures.h"

#include <QDir>
#include <QGuiApplication>

#include <iostream>
#include <string>

int main(int argc, char* argv[]) {
    // Drawing needs no screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const QStringList arguments = QGuiApplication::arguments();
    if (arguments.size() < 3) {
        std::cerr << "usage: velkor_write_icons FOLDER SIZE...\n";
        return 2;
    }
    const QDir folder(arguments[1]);
    if (!folder.mkpath(QStringLiteral("."))) {
        std::cerr << "velkor_write_icons: cannot make " << arguments[1].toStdString() << "\n";
        return 1;
    }
    for (const QString& sizeText : arguments.mid(2)) {
        bool isNumber = false;
        const int size = sizeText.toInt(&isNumber);
        const QString file = folder.filePath(sizeText + QStringLiteral(".png"));
        if (!isNumber || size <= 0 || !velkor::ApplicationIconPicture(size).save(file)) {
            std::cerr << "velkor_write_icons: cannot write " << file.toStdString() << "\n";
            return 1;
        }
    }
    return 0;
}
