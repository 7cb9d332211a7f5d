// The toolkit's own texts (standard buttons, file and folder dialogs) in
// Chinese, whatever the system's locale: the whole interface is Chinese.
#pragma once

class QCoreApplication;
class QTranslator;

namespace velkor {

// Installs the toolkit's Chinese translations from its translations folder;
// null when they are not installed (the toolkit then speaks English).
QTranslator* InstallToolkitTranslations(QCoreApplication& application);

} // namespace velkor
