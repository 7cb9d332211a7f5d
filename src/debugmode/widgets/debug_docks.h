// The debugging mode's docks' contents: registers and flags, memory, stack, variables,
// disassembly, the program's screen and the console's command line. Each shows the
// controller's models and hands edits back to it; `edited` then refreshes the others.
#pragma once

#include "debugmode/debug_controller.h"

#pragma push_macro("slots")
#undef slots
#include "dosscreen/run_session.h"
#pragma pop_macro("slots")

#include <QWidget>

#include <array>
#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QTableWidget;
class QTableWidgetItem;

namespace velkor {

class DosScreenView;

// A pane of a dock: shows the controller's state again on refresh().
class DebugPane : public QWidget {
    Q_OBJECT

public:
    DebugPane(QWidget* parent, DebugController& controller, std::function<void()> edited);
    virtual void refresh() = 0;
    // The widget the dock's key puts the focus in.
    virtual QWidget* focusTarget() = 0;

protected:
    // A number format choice ("数字格式") that refreshes the pane.
    QComboBox* formatChoice(const QString& accessibleName);
    NumberFormat format() const;

    DebugController& m_controller;
    std::function<void()> m_edited;
    QComboBox* m_format = nullptr;
    bool m_filling = false; // refresh() is writing the cells: no edits
};

class RegistersPane final : public DebugPane {
    Q_OBJECT

public:
    static constexpr int kRegisterRows = 7;
    RegistersPane(QWidget* parent, DebugController& controller, std::function<void()> edited);
    void refresh() override;
    QWidget* focusTarget() override;
    QTableWidget* table() const { return m_table; }
    QCheckBox* flagBox(int index) const { return m_flags[static_cast<std::size_t>(index)]; }

private:
    void cellEdited(QTableWidgetItem* item);
    QTableWidget* m_table;
    std::array<QCheckBox*, 9> m_flags{};
    QLabel* m_message;
};

class MemoryPane final : public DebugPane {
    Q_OBJECT

public:
    static constexpr int kRows = 8;
    MemoryPane(QWidget* parent, DebugController& controller, std::function<void()> edited);
    void refresh() override;
    QWidget* focusTarget() override;
    QLineEdit* expression() const { return m_expression; }
    QLabel* message() const { return m_message; }
    QTableWidget* table() const { return m_table; }
    // Shows memory from the expression; false with the message shown when it names nothing.
    bool showExpression(const QString& text);

private:
    void cellEdited(QTableWidgetItem* item);
    QLineEdit* m_expression;
    QLabel* m_message;
    QTableWidget* m_table;
    QString m_shownExpression = QStringLiteral("DS:0");
    CodeAddress m_from;
};

class StackPane final : public DebugPane {
    Q_OBJECT

public:
    static constexpr int kRows = 12;
    StackPane(QWidget* parent, DebugController& controller, std::function<void()> edited);
    void refresh() override;
    QWidget* focusTarget() override;
    QTableWidget* table() const { return m_table; }

private:
    QTableWidget* m_table;
};

class VariablesPane final : public DebugPane {
    Q_OBJECT

public:
    VariablesPane(QWidget* parent, DebugController& controller, std::function<void()> edited);
    void refresh() override;
    QWidget* focusTarget() override;
    QTableWidget* table() const { return m_table; }
    QLabel* message() const { return m_message; }
    QLineEdit* watchName() const { return m_watch; }

private:
    void cellEdited(QTableWidgetItem* item);
    void addWatch();
    QTableWidget* m_table;
    QLineEdit* m_watch;
    QLabel* m_message;
};

class DisassemblyPane final : public DebugPane {
    Q_OBJECT

public:
    static constexpr int kBefore = 6;
    static constexpr int kAfter = 12;
    DisassemblyPane(QWidget* parent, DebugController& controller, std::function<void()> edited);
    void refresh() override;
    QWidget* focusTarget() override;
    QListWidget* list() const { return m_list; }
    // The note above the code (no debug file, ...).
    void setNote(const QString& note);

private:
    QLabel* m_note;
    QListWidget* m_list;
};

// The machine's screen, in the DOS screen window's own view; keys typed into it go to the
// program through the session (so that Step Back can undo them).
class ScreenPane final : public DebugPane {
    Q_OBJECT

public:
    ScreenPane(QWidget* parent, DebugController& controller, std::function<void()> edited);
    void refresh() override;
    QWidget* focusTarget() override;
    DosScreenView* view() const { return m_view; }
    // Ctrl+Break in the screen.
    void setOnBreak(std::function<void()> onBreak);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    DosScreenView* m_view;
};

// Every open document's breakpoints: file, line, enabled (a check box, Space), the hit on
// which it stops (editable) and the hits so far. A change calls `edited`, which shows the
// markers again.
class BreakpointsPane final : public DebugPane {
    Q_OBJECT

public:
    enum Column { FileColumn, LineColumn, EnabledColumn, HitCountColumn, HitsColumn };
    BreakpointsPane(QWidget* parent, DebugController& controller, std::function<void()> edited);
    void refresh() override;
    QWidget* focusTarget() override;
    QTableWidget* table() const { return m_table; }
    QLabel* message() const { return m_message; }

private:
    void cellEdited(QTableWidgetItem* item);
    QTableWidget* m_table;
    QLabel* m_message;
    std::vector<BreakpointRow> m_rows; // as shown
};

// The classic console's commands on the same machine.
class ConsolePane final : public DebugPane {
    Q_OBJECT

public:
    ConsolePane(QWidget* parent, DebugController& controller, std::function<void()> edited);
    void refresh() override {}
    QWidget* focusTarget() override;
    QLineEdit* commandLine() const { return m_command; }
    QPlainTextEdit* transcript() const { return m_transcript; }

private:
    QPlainTextEdit* m_transcript;
    QLineEdit* m_command;
};

} // namespace velkor
