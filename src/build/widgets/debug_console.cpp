// The debugger's console window.
#include "build/widgets/debug_console.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStringDecoder>
#include <QVBoxLayout>

namespace velkor {

DebugConsole::DebugConsole(QWidget* parent)
    : QWidget(parent, Qt::Window), m_transcript(new QPlainTextEdit(this)),
      m_input(new QLineEdit(this)), m_process(new QProcess(this)), m_decoder("GB18030") {
    setAttribute(Qt::WA_DeleteOnClose);
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    m_transcript->setReadOnly(true);
    m_transcript->setFont(fixed);
    m_transcript->setMaximumBlockCount(20000);
    m_input->setFont(fixed);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(m_transcript, 1);
    layout->addWidget(m_input);
    resize(720, 480);
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    connect(m_process, &QProcess::readyRead, this, &DebugConsole::appendOutput);
    connect(m_process, &QProcess::finished, this, &DebugConsole::finished);
    connect(m_input, &QLineEdit::returnPressed, this, [this] {
        sendLine(m_input->text());
        m_input->clear();
    });
}

DebugConsole::~DebugConsole() {
    if (m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(1000);
    }
}

bool DebugConsole::start(const DebugLaunch& launch) {
    setWindowTitle(QString::fromStdString(launch.title));
    QStringList arguments;
    for (const auto& a : launch.arguments)
        arguments << QString::fromStdString(a);
    m_process->setWorkingDirectory(QString::fromStdString(launch.workingFolder));
    m_process->start(QString::fromStdString(launch.program), arguments);
    if (!m_process->waitForStarted(5000))
        return false;
    m_input->setFocus();
    return true;
}

void DebugConsole::sendLine(const QString& line) {
    if (m_process->state() != QProcess::Running)
        return;
    // The typed line is echoed as a console would show it.
    m_transcript->moveCursor(QTextCursor::End);
    m_transcript->insertPlainText(line + '\n');
    QStringEncoder gbk("GB18030");
    const QByteArray bytes = gbk.isValid() ? QByteArray(gbk.encode(line)) : line.toLatin1();
    m_process->write(bytes + "\n");
}

void DebugConsole::appendOutput() {
    m_transcript->moveCursor(QTextCursor::End);
    m_transcript->insertPlainText(decodeOutput(m_process->readAll()));
    m_transcript->moveCursor(QTextCursor::End);
}

// DOS programs print GBK text (the sources are GBK). The one decoder keeps a
// character cut at the end of one read for the next, which completes it.
QString DebugConsole::decodeOutput(const QByteArray& bytes) {
    QString text = m_decoder.isValid() ? m_decoder.decode(bytes) : QString::fromLatin1(bytes);
    text.remove(QChar('\r'));
    return text;
}

void DebugConsole::finished() {
    appendOutput();
    m_transcript->appendPlainText(QStringLiteral("[调试程序已结束]"));
    m_input->setEnabled(false);
}

void DebugConsole::closeEvent(QCloseEvent* event) {
    if (m_process->state() != QProcess::NotRunning)
        m_process->kill();
    event->accept();
}

} // namespace velkor
