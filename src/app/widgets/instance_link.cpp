// The link between a second velkor and the running one. The message is the
// UTF-8 paths, each ending with a newline, then an empty line; the running
// program answers "ok\n" once it has taken them.
#include "app/widgets/instance_link.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

#include <memory>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace velkor {

namespace {

constexpr int kConnectTimeoutMs = 1000;
constexpr int kAnswerTimeoutMs = 5000;
constexpr int kLargestMessage = 1 << 20;
const QByteArray kAnswer = "ok\n";

// The message is complete at its empty line ("\n" alone when no file is named).
bool isComplete(const QByteArray& received) {
    return received == "\n" || received.endsWith("\n\n");
}

QStringList pathsIn(const QByteArray& message) {
    QStringList paths;
    for (const QByteArray& line : message.split('\n'))
        if (!line.isEmpty())
            paths << QString::fromUtf8(line);
    return paths;
}

} // namespace

InstanceLink::InstanceLink(QString serverName, QObject* parent)
    : QObject(parent), m_serverName(std::move(serverName)) {}

QString InstanceLink::defaultServerName() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(runtime).exists())
        return QDir(runtime).filePath(QStringLiteral("velkor.socket"));
#ifdef Q_OS_UNIX
    return QStringLiteral("velkor-%1").arg(::getuid());
#else
    return QStringLiteral("velkor-") + qEnvironmentVariable("USERNAME");
#endif
}

bool InstanceLink::sendToRunning(const QString& serverName, const QStringList& absolutePaths) {
    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(kConnectTimeoutMs))
        return false;
    QByteArray message;
    for (const QString& path : absolutePaths)
        message += path.toUtf8() + '\n';
    message += '\n';
    socket.write(message);
    if (!socket.waitForBytesWritten(kAnswerTimeoutMs))
        return false;
    QByteArray answer;
    while (answer.size() < kAnswer.size() && socket.waitForReadyRead(kAnswerTimeoutMs))
        answer += socket.readAll();
    return answer == kAnswer;
}

bool InstanceLink::listen() {
    // A live Velkor keeps the name; a name left by one that ended without
    // cleaning up is taken over. (Listening itself would not tell: with access
    // options the server's socket replaces whatever has the name.)
    QLocalSocket probe;
    probe.connectToServer(m_serverName);
    if (probe.waitForConnected(kConnectTimeoutMs))
        return false;
    QLocalServer::removeServer(m_serverName);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &InstanceLink::accept);
    return m_server->listen(m_serverName);
}

void InstanceLink::accept() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // The connection owns the buffer and goes with the socket.
        auto received = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::readyRead, this,
                [this, socket, received] { readFrom(*socket, *received); });
    }
}

void InstanceLink::readFrom(QLocalSocket& socket, QByteArray& received) {
    received += socket.readAll();
    if (received.size() > kLargestMessage) {
        socket.abort();
        return;
    }
    if (!isComplete(received))
        return;
    const QStringList paths = pathsIn(received);
    received.clear();
    socket.write(kAnswer);
    socket.flush();
    // Opening the files may show a message box, whose event loop sees the
    // sender hang up and deletes this socket; the socket's own signal must
    // have returned by then.
    QMetaObject::invokeMethod(
        this, [this, paths] { emit filesReceived(paths); }, Qt::QueuedConnection);
}

} // namespace velkor
