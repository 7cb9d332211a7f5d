// DOSBox command lines for running programs and the DOS prompt.
#include "build/dosbox_launcher.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <cctype>

namespace velkor {

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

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

std::string MountableFolder(const std::string& folder) {
    const QString absolute = QDir(qs(folder)).absolutePath();
    if (isPlainPath(absolute.toStdString()))
        return absolute.toStdString();
    // A link with a plain name, one per folder, in our own temporary folder.
    const QString links = QDir::temp().filePath("velkor-mounts");
    if (!QDir().mkpath(links))
        return {};
    const QString name = QString::fromLatin1(
        QCryptographicHash::hash(absolute.toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
    const QString link = QDir(links).filePath(name);
    if (QFileInfo(link).symLinkTarget() != absolute) {
        QFile::remove(link);
        if (!QFile::link(absolute, link))
            return {};
    }
    return link.toStdString();
}

DosBoxCommand DosBoxInFolder(const std::string& dosBox, const std::string& folder,
                             const std::string& dosCommand, bool exitAfter) {
    DosBoxCommand command;
    command.program = dosBox;
    command.arguments = {"-c", "mount c " + MountableFolder(folder), "-c", "c:"};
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

bool StartDetached(const DosBoxCommand& command, const std::string& workingFolder) {
    QStringList arguments;
    for (const std::string& argument : command.arguments)
        arguments << qs(argument);
    return QProcess::startDetached(qs(command.program), arguments, qs(workingFolder));
}

} // namespace velkor
