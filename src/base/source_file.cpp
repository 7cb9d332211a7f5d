// The path rules and the guarded read and write of source files.
#include "base/source_file.h"

#include "base/whole_file_writer.h"

#include <QFile>
#include <QFileInfo>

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

// Where names ignore case, the lower-cased folder is the same folder; where
// they do not, the folder part is lower-cased only when that folder exists, so
// that a name typed in capitals still finds a file kept in lower case.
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
    return path.size() >= 4 && toLowerAscii(path.substr(path.size() - 4)) == ".asm";
}

std::string fileNameOf(const std::string& path) {
    const std::size_t separator = lastSeparator(path);
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

std::string PathInProgramCase(const std::string& path) {
    return kFileNamesIgnoreCase ? toLowerAscii(path) : path;
}

std::string SavePathFor(const std::string& path) {
    std::string target = PathInProgramCase(path);
    if (!endsWithAsm(target))
        target += ".asm";
    return target;
}

std::string FindSourceFile(const std::string& path) {
    if (path.empty())
        return {}; // not ".asm" in whatever the current folder is
    // The name as given first: where case matters, NAME.Asm must never be
    // read from a name.asm beside it. Then the lower-cased name, then both
    // once more with ".asm" unless the name already has it.
    const std::string lowered = lowerCasedPath(path);
    std::vector<std::string> candidates{path, lowered};
    if (!endsWithAsm(path)) {
        candidates.push_back(path + ".asm");
        candidates.push_back(lowered + ".asm");
    }
    for (const std::string& candidate : candidates) {
        // Only plain files: opening a pipe or a device could block forever.
        const QFileInfo info(qPath(candidate));
        if (info.isFile() && info.isReadable())
            return candidate;
    }
    return {};
}

OpenedSource OpenSourceFile(const std::string& path, UserPrompts& prompts) {
    OpenedSource result;
    result.readPath = FindSourceFile(path);
    QFile file(qPath(result.readPath));
    if (result.readPath.empty() || !file.open(QIODevice::ReadOnly)) {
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
    result.path = path;
    const WholeFileWrite written = WriteWholeFile(path, text);
    result.ok = written.ok;
    if (!written.ok)
        result.error = "无法保存文件 " + path + ": " + written.error;
    return result;
}

} // namespace velkor
