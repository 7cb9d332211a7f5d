// DOSBox command lines for running programs and the DOS prompt.
#include "build/dosbox_launcher.h"
#include "base/qt_text.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <cctype>

namespace velkor {

namespace {

// Characters DOSBox's own command line takes literally in a mount path.
bool isPlainPath(const std::string& path) {
    for (unsigned char c : path)
        if (!(std::isalnum(c) || c == '/' || c == '_' || c == '-' || c == '.' || c == ':' ||
              c == '\\'))
            return false;
    return !path.empty();
}

} // namespace

std::optional<std::string> FindDosBox(const std::string& configured) {
    if (!configured.empty()) {
        const QFileInfo info(qs(configured));
        if (info.isFile() && info.isExecutable())
            return info.absoluteFilePath().toStdString();
    }
    const QString found = QStandardPaths::findExecutable("dosbox");
    if (found.isEmpty())
        return std::nullopt;
    return found.toStdString();
}

std::string DosBoxMissingText() {
    return std::string("无法启动 DOSBox,程序需要它来运行 DOS 程序。\n\n请安装软件包 \"") +
           kDosBoxPackage + "\"(例如: sudo apt-get install " + kDosBoxPackage +
           "),或在选项中指定 DOSBox 的位置。";
}

namespace {

// A new link of a plain name to `absolute` in our own temporary folder; empty
// when it cannot be made. Every run has its own, so that one DOSBox ending
// never takes the folder away from another.
std::string makeMountLink(const QString& absolute) {
    static int made = 0;
    const QString links = QDir::temp().filePath("velkor-mounts");
    if (!QDir().mkpath(links))
        return {};
    const QString folderHash = QString::fromLatin1(
        QCryptographicHash::hash(absolute.toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
    const QString link = QDir(links).filePath(QStringLiteral("%1-%2-%3")
                                                  .arg(folderHash)
                                                  .arg(QCoreApplication::applicationPid())
                                                  .arg(++made));
    QFile::remove(link); // left by an earlier process of the same number
    if (!QFile::link(absolute, link))
        return {};
    return link.toStdString();
}

} // namespace

DosBoxCommand DosBoxInFolder(const std::string& dosBox, const std::string& folder,
                             const std::string& dosCommand, bool exitAfter) {
    DosBoxCommand command;
    command.program = dosBox;
    const QString absolute = QDir(qs(folder)).absolutePath();
    std::string mounted = absolute.toStdString();
    if (!isPlainPath(mounted)) {
        command.mountLink = makeMountLink(absolute);
        mounted = command.mountLink;
    }
    command.arguments = {"-c", "mount c " + mounted, "-c", "c:"};
    if (!dosCommand.empty()) {
        command.arguments.push_back("-c");
        command.arguments.push_back(dosCommand);
    }
    if (exitAfter) {
        command.arguments.push_back("-c");
        command.arguments.push_back("exit");
    }
    return command;
}

void RemoveMountLink(const DosBoxCommand& command) {
    if (command.mountLink.empty())
        return;
    const QString link = qs(command.mountLink);
    // QFile::remove on a link removes the link itself.
    if (QFileInfo(link).isSymLink())
        QFile::remove(link);
}

bool StartDosBox(const DosBoxCommand& command, const std::string& workingFolder) {
    QStringList arguments;
    for (const std::string& argument : command.arguments)
        arguments << qs(argument);
    // No parent: DOSBox stays open when the window that started it closes.
    auto* process = new QProcess;
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setWorkingDirectory(qs(workingFolder));
    QObject::connect(process, &QProcess::finished, process, [process, command] {
        RemoveMountLink(command);
        process->deleteLater();
    });
    process->start(qs(command.program), arguments);
    if (!process->waitForStarted()) {
        RemoveMountLink(command);
        delete process;
        return false;
    }
    return true;
}

} // namespace velkor
