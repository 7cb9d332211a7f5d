// The toolkit's Chinese translations.
#include "app/widgets/toolkit_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace velkor {

// The translator's parent is the application, so it lives as long as the application. When the
// load fails it is deleted at once and nothing is installed, which leaves the toolkit's English
// texts in place.
QTranslator* InstallToolkitTranslations(QCoreApplication& application) {
    auto* translator = new QTranslator(&application);
    if (!translator->load(QStringLiteral("qtbase_zh_CN"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return nullptr;
    }
    QCoreApplication::installTranslator(translator);
    return translator;
}

} // namespace velkor
