// The path rules and the guarded read and write of source files.
#include "app/source_file.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <vector>

namespace velkor {
namespace {

QString qPath(const std::string& path) {
    return QString::fromUtf8(path);
}

std::size_t lastSeparator(const std::string& path) {
#ifdef _WIN32
    return path.find_last_of("/\\");
#else
    return path.rfind('/');
#endif
}

// Sources are kept under lower-case names. A case-sensitive file system cannot
// find a folder with capitals under its lower-cased name, so the folder part
// is lower-cased only when that folder exists; the file name always is.
std::string lowerCasedPath(const std::string& path) {
    const std::size_t separator = lastSeparator(path);
    if (separator == std::string::npos)
        return toLowerAscii(path);
    const std::string folder = path.substr(0, separator + 1);
    const std::string lowerFolder = toLowerAscii(folder);
    const bool folderFound = lowerFolder == folder || QFileInfo(qPath(lowerFolder)).isDir();
    return (folderFound ? lowerFolder : folder) + toLowerAscii(path.substr(separator + 1));
}

} // namespace

std::string toLowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

bool endsWithAsm(const std::string& path) {
    return path.size() >= 4 && path.compare(path.size() - 4, 4, ".asm") == 0;
}

std::string fileNameOf(const std::string& path) {
    const std::size_t separator = lastSeparator(path);
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

std::string SavePathFor(const std::string& path) {
    std::string lowered = lowerCasedPath(path);
    if (!endsWithAsm(lowered))
        lowered += ".asm";
    return lowered;
}

OpenedSource OpenSourceFile(const std::string& path, UserPrompts& prompts) {
    // The lower-cased name first, then the name as given (case-sensitive file
    // systems), then both once more with ".asm" unless the name already has it.
    const std::string lowered = lowerCasedPath(path);
    std::vector<std::string> candidates{lowered, path};
    if (!endsWithAsm(lowered)) {
        candidates.push_back(lowered + ".asm");
        candidates.push_back(path + ".asm");
    }
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    if (path.empty())
        candidates.clear(); // not ".asm" in whatever the current folder is

    OpenedSource result;
    QFile file;
    for (const std::string& candidate : candidates) {
        // Only plain files: opening a pipe or a device could block forever.
        if (!QFileInfo(qPath(candidate)).isFile())
            continue;
        file.setFileName(qPath(candidate));
        if (file.open(QIODevice::ReadOnly)) {
            result.readPath = candidate;
            break;
        }
    }
    if (!file.isOpen()) {
        prompts.fileNotFound();
        result.outcome = OpenOutcome::NotFound;
        return result;
    }

    const qint64 size = file.size();
    const bool large = size >= qint64(kLargeSourceBytes);
    if (large && !prompts.confirmLargeFile()) {
        result.outcome = OpenOutcome::Declined;
        return result;
    }
    const QByteArray bytes = large ? file.readAll() : file.read(qint64(kLargeSourceBytes));
    if (file.error() != QFileDevice::NoError) {
        result.outcome = OpenOutcome::ReadFailed;
        result.error = file.errorString().toStdString();
        return result;
    }
    result.text.assign(bytes.constData(), std::size_t(bytes.size()));
    if (const std::size_t nul = result.text.find('\0'); nul != std::string::npos)
        result.text.resize(nul);
    result.outcome = OpenOutcome::Opened;
    return result;
}

SavedSource SaveSourceFile(const std::string& path, const std::string& text) {
    SavedSource result;
    result.path = SavePathFor(path);
    // QSaveFile writes a temporary file beside the target and renames it over
    // the target only on commit; destroyed without a commit it removes the
    // temporary file, so a failed write leaves the old file whole.
    QSaveFile file(qPath(result.path));
    const bool saved = file.open(QIODevice::WriteOnly) &&
                       file.write(text.data(), qint64(text.size())) == qint64(text.size()) &&
                       file.commit();
    if (!saved)
        result.error = "无法保存文件 " + result.path + ": " + file.errorString().toStdString();
    result.ok = saved;
    return result;
}

} // namespace velkor
