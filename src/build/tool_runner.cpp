// Starting a tool with QProcess and collecting its message file.
#include "build/tool_runner.h"
#include "base/qt_text.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

namespace velkor {

ToolRunResult RunTool(const ToolRun& run, const std::function<void()>& whileWaiting) {
    ToolRunResult result;
    const QDir folder(qs(run.workingFolder));
    const QString messagePath = folder.filePath(qs(run.messageFile));
    QFile::remove(messagePath);

    QProcess process;
    process.setProgram(qs(run.program));
    QStringList arguments;
    for (const std::string& argument : run.arguments)
        arguments << qs(argument);
    process.setArguments(arguments);
    process.setWorkingDirectory(folder.path());
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    process.start();
    if (!process.waitForStarted(run.timeoutMs)) {
        result.status = ToolRunResult::NotStarted;
        result.detail = process.errorString().toStdString();
        return result;
    }
    while (!process.waitForFinished(20)) {
        if (process.state() == QProcess::NotRunning)
            break;
        if (clock.elapsed() > run.timeoutMs) {
            process.kill();
            process.waitForFinished(1000);
            result.status = ToolRunResult::TimedOut;
            return result;
        }
        if (whileWaiting)
            whileWaiting();
    }
    QFile file(messagePath);
    if (!file.open(QIODevice::ReadOnly)) {
        result.status = ToolRunResult::NoMessageFile;
        result.detail = file.errorString().toStdString();
        return result;
    }
    const QByteArray bytes = file.readAll();
    // The tools always write at least a line; an empty file is one they could
    // not write (a full disk), never a run without messages.
    if (file.error() != QFileDevice::NoError || bytes.isEmpty()) {
        result.status = ToolRunResult::NoMessageFile;
        result.detail = bytes.isEmpty() && file.error() == QFileDevice::NoError
                            ? run.messageFile + " 是空的"
                            : file.errorString().toStdString();
        return result;
    }
    result.messages.assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    result.status = ToolRunResult::Read;
    return result;
}

} // namespace velkor
