// One Velkor per user session, as desktop MDI editors behave: a second
// `velkor FILE.asm` hands its files to the running Velkor over a local socket
// and exits, and the running one opens them (or only comes forward when no
// file is named). When no Velkor answers, the program runs on its own.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

namespace velkor {

class InstanceLink final : public QObject {
    Q_OBJECT

public:
    explicit InstanceLink(QString serverName, QObject* parent = nullptr);

    // The socket of this user's session: in XDG_RUNTIME_DIR when there is one,
    // otherwise a name carrying the user's id.
    static QString defaultServerName();

    // True when a running Velkor answered that it took `absolutePaths`.
    // Blocks for at most a few seconds; needs no event loop.
    static bool sendToRunning(const QString& serverName, const QStringList& absolutePaths);

    // Starts answering later instances. False (and this program simply runs
    // alone) when the name is taken by a live Velkor or cannot be used.
    bool listen();

signals:
    // Files a later `velkor` named, in order; empty when it named none.
    void filesReceived(const QStringList& absolutePaths);

private:
    void accept();
    void readFrom(QLocalSocket& socket, QByteArray& received);

    QString m_serverName;
    QLocalServer* m_server = nullptr;
};

} // namespace velkor
