// The console window of the debugger: what the debugger (and the program it
// runs) prints, and a line to type commands and program input into. Closing the
// window ends the debugger.
#pragma once

#include "build/debug_launch.h"

#include <QStringDecoder>
#include <QWidget>

class QLineEdit;
class QPlainTextEdit;
class QProcess;

namespace velkor {

class DebugConsole : public QWidget {
    Q_OBJECT
public:
    explicit DebugConsole(QWidget* parent = nullptr);
    ~DebugConsole() override;

    // Starts the debugger; false (and nothing shown) when it cannot start.
    bool start(const DebugLaunch& launch);
    // Sends one typed line, as Enter in the input line does.
    void sendLine(const QString& line);

    QPlainTextEdit* transcript() const { return m_transcript; }
    QLineEdit* input() const { return m_input; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void appendOutput();
    QString decodeOutput(const QByteArray& bytes);
    void finished();

    QPlainTextEdit* m_transcript;
    QLineEdit* m_input;
    QProcess* m_process;
    QStringDecoder m_decoder; // one for the whole output stream
};

} // namespace velkor
