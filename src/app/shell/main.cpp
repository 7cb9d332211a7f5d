// The velkor program: the main window, maximised, with no document, or with
// the source file named on the command line. The option --grab-screenshot=FILE
// (for the README's picture) shows the version history, saves a picture of
// the screen to FILE and quits.
#include "app/shell/brannock_app.h"
#include "app/shell/command_bindings.h"
#include "app/shell/document_template.h"
#include "app/shell/toolkit_translations.h"
#include "dressing/menu_style.h"
#include "dressing/splash_window.h"
#include "mainwnd/main_frame.h"

#include <QApplication>
#include <QScreen>
#include <QTimer>

#include <string>
#include <vector>

namespace {

constexpr const char* kGrabOption = "--grab-screenshot=";
constexpr int kGrabDelayMs = 1500;

void grabScreenLater(velkor::CMainFrame& frame, const QString& file) {
    QTimer::singleShot(kGrabDelayMs, &frame, [&frame, file] {
        // Not through the command: a first command would ask for the working folder.
        frame.ShowVersionInfo();
        QTimer::singleShot(300, &frame, [&frame, file] {
            const QPixmap picture = frame.screen()->grabWindow(0);
            const bool saved = picture.save(file);
            QApplication::exit(saved ? 0 : 1);
        });
    });
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velkor"));
    velkor::InstallToolkitTranslations(application);
    velkor::InstallMenuDressing(application);

    std::vector<std::string> arguments;
    QString grabFile;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.rfind(kGrabOption, 0) == 0)
            grabFile = QString::fromLocal8Bit(argv[i] + std::string(kGrabOption).size());
        else
            arguments.push_back(argument);
    }

    velkor::CMainFrame frame;
    velkor::CBrannockApp documents(frame);
    velkor::BindDialogAndToolCommands(frame, documents);
    if (const auto file = velkor::FileFromCommandLine(arguments))
        if (!documents.OpenDocumentFile(*file))
            return 1;
    // Without a window manager (a bare X server) maximising does nothing, so
    // the window takes the screen's free area first.
    if (QScreen* screen = frame.screen())
        frame.setGeometry(screen->availableGeometry());
    frame.showMaximized();
    frame.activateWindow();
    velkor::SplashWindow splash(&frame);
    if (grabFile.isEmpty())
        splash.showSplash();
    // The first command closes the splash before anything else happens.
    frame.actions().setBeforeCommand([&frame, &splash] {
        splash.closeSplash();
        frame.frameSettings().BeforeCommand();
    });
    if (!grabFile.isEmpty())
        grabScreenLater(frame, grabFile);
    return application.exec();
}
