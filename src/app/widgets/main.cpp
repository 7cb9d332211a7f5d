// The velkor program: the main window, maximised, with no document, or with
// the source files named on the command line; --version and --help print and
// exit before any window exists. A Velkor already running in the user's
// desktop session opens the named files instead of a second window. The
// option --grab-screenshot=FILE (for the README's picture) shows the version
// history, saves a picture of the screen to FILE and quits.
#include "app/command_line.h"
#include "app/widgets/brannock_app.h"
#include "app/widgets/command_bindings.h"
#include "app/widgets/instance_link.h"
#include "app/widgets/toolkit_translations.h"
#include "dressing/widgets/menu_style.h"
#include "dressing/widgets/splash_window.h"
#include "mainwnd/widgets/main_frame.h"

#include <QApplication>
#include <QFileInfo>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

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

// Only a program in a desktop session hands files to another: one started on
// the offscreen platform (tests, scripts) or for a screenshot runs alone.
bool joinsTheSession(const QString& grabFile) {
    const QString platform = QGuiApplication::platformName();
    return grabFile.isEmpty() && platform != QLatin1String("offscreen") &&
           platform != QLatin1String("minimal");
}

// Prints the answer to --version or --help. On Windows the program has no
// console of its own, so the text goes to the console it was started from.
int printAndExit(const std::string& text) {
#ifdef _WIN32
    if (AttachConsole(ATTACH_PARENT_PROCESS))
        std::freopen("CONOUT$", "w", stdout);
#endif
    std::cout << text << std::flush;
    return 0;
}

void bringForward(velkor::CMainFrame& frame) {
    frame.setWindowState(frame.windowState() & ~Qt::WindowMinimized);
    frame.raise();
    frame.activateWindow();
}

} // namespace

int main(int argc, char* argv[]) {
    const std::vector<std::string> given(argv + 1, argv + argc);
    switch (velkor::RequestFromCommandLine(given)) {
    case velkor::CommandLineRequest::PrintVersion:
        return printAndExit(velkor::VersionText());
    case velkor::CommandLineRequest::PrintHelp:
        return printAndExit(velkor::HelpText());
    case velkor::CommandLineRequest::OpenFiles:
        break;
    }

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velkor"));
    // Ties the windows to the installed desktop entry (its icon in the task bar).
    QGuiApplication::setDesktopFileName(QStringLiteral("org.velkor.Velkor"));

    // Qt has taken its own options (-platform, -style ...) out of the arguments.
    std::vector<std::string> arguments;
    QString grabFile;
    for (const QString& argument : QApplication::arguments().mid(1)) {
        if (argument.startsWith(QLatin1String(kGrabOption)))
            grabFile = argument.mid(QString::fromLatin1(kGrabOption).size());
        else
            arguments.push_back(argument.toStdString());
    }
    const std::vector<std::string> files = velkor::FilesFromCommandLine(arguments);

    velkor::InstanceLink link(velkor::InstanceLink::defaultServerName());
    if (joinsTheSession(grabFile)) {
        QStringList absolutePaths;
        for (const std::string& file : files)
            absolutePaths << QFileInfo(QString::fromStdString(file)).absoluteFilePath();
        if (velkor::InstanceLink::sendToRunning(velkor::InstanceLink::defaultServerName(),
                                                absolutePaths))
            return 0;
        link.listen();
    }

    velkor::InstallToolkitTranslations(application);
    velkor::InstallMenuDressing(application);
    velkor::CMainFrame frame;
    velkor::CBrannockApp documents(frame);
    velkor::BindDialogAndToolCommands(frame, documents);
    // Several files open several documents; the program ends only when none of
    // the named files could be opened (each failure was reported).
    int opened = 0;
    for (const std::string& file : files)
        opened += documents.OpenDocumentFile(file) ? 1 : 0;
    if (!files.empty() && opened == 0)
        return 1;
    QObject::connect(&link, &velkor::InstanceLink::filesReceived, &frame,
                     [&frame, &documents](const QStringList& paths) {
                         for (const QString& path : paths)
                             documents.OpenDocumentFile(path.toStdString());
                         bringForward(frame);
                     });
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
