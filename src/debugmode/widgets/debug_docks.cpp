// The debugging mode's panes.
#include "debugmode/widgets/debug_docks.h"

#include "base/cp437.h"
#include "base/qt_text.h"
#include "dosscreen/bios_keys.h"
#include "dosscreen/widgets/dos_screen_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cstdio>

namespace velkor {

namespace {

const QColor kChangedColour(200, 0, 0);

QString hex4(unsigned value) {
    return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')).toUpper();
}

QString addressText(CodeAddress at) {
    return hex4(at.segment) + QLatin1Char(':') + hex4(at.offset);
}

QTableWidget* makeTable(QWidget* parent, const QStringList& headers, const QString& name) {
    auto* table = new QTableWidget(0, static_cast<int>(headers.size()), parent);
    table->setHorizontalHeaderLabels(headers);
    table->verticalHeader()->hide();
    table->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    table->setAccessibleName(name);
    table->setTabKeyNavigation(false); // Tab leaves the table for the next control
    table->horizontalHeader()->setStretchLastSection(true);
    // A scroll bar that comes and goes as the columns fit or not can make the layout swing for
    // ever in a small dock: the vertical one is always there.
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 4);
    return table;
}

// The item at (row, column), made once; editable or not.
QTableWidgetItem* cell(QTableWidget* table, int row, int column, bool editable = false) {
    QTableWidgetItem* item = table->item(row, column);
    if (item == nullptr) {
        item = new QTableWidgetItem;
        if (!editable)
            item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        table->setItem(row, column, item);
    }
    return item;
}

void setText(QTableWidget* table, int row, int column, const QString& text, bool editable = false,
             bool changed = false) {
    QTableWidgetItem* item = cell(table, row, column, editable);
    if (item->text() != text)
        item->setText(text);
    const QBrush brush = changed ? QBrush(kChangedColour) : QBrush();
    if (item->foreground() != brush)
        item->setForeground(brush);
}

QVBoxLayout* columnLayout(QWidget* pane) {
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    return layout;
}

} // namespace

// ---- DebugPane ----------------------------------------------------------------------------

DebugPane::DebugPane(QWidget* parent, DebugController& controller, std::function<void()> edited)
    : QWidget(parent), m_controller(controller), m_edited(std::move(edited)) {}

QComboBox* DebugPane::formatChoice(const QString& accessibleName) {
    m_format = new QComboBox(this);
    for (const NumberFormat format : kNumberFormats)
        m_format->addItem(qs(NumberFormatName(format)), static_cast<int>(format));
    m_format->setAccessibleName(accessibleName);
    m_format->setToolTip(accessibleName);
    connect(m_format, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
    return m_format;
}

NumberFormat DebugPane::format() const {
    return m_format ? static_cast<NumberFormat>(m_format->currentData().toInt())
                    : NumberFormat::Hex;
}

// ---- Registers ------------------------------------------------------------------------------

RegistersPane::RegistersPane(QWidget* parent, DebugController& controller,
                             std::function<void()> edited)
    : DebugPane(parent, controller, std::move(edited)) {
    QVBoxLayout* layout = columnLayout(this);
    layout->addWidget(formatChoice(QStringLiteral("寄存器的数字格式")));
    // Two columns of registers, so that all of them fit a small dock.
    m_table = makeTable(this,
                        {QStringLiteral("寄存器"), QStringLiteral("值"), QStringLiteral("寄存器"),
                         QStringLiteral("值")},
                        QStringLiteral("寄存器"));
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff); // all rows fit: minimum height
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->setRowCount(kRegisterRows);
    m_table->setMinimumHeight(m_table->horizontalHeader()->sizeHint().height() +
                              kRegisterRows * m_table->verticalHeader()->defaultSectionSize() + 4);
    layout->addWidget(m_table, 1);
    auto* flags = new QWidget(this);
    auto* grid = new QGridLayout(flags);
    grid->setContentsMargins(0, 0, 0, 0);
    const std::vector<FlagBit> bits = m_controller.flags();
    static const char* const kMeanings[] = {"溢出", "方向",     "中断", "单步", "符号",
                                            "零",   "辅助进位", "奇偶", "进位"};
    for (std::size_t i = 0; i < m_flags.size(); ++i) {
        auto* box = new QCheckBox(qs(bits[i].name), flags);
        box->setAccessibleName(qs(bits[i].name) + QStringLiteral(" 标志（") + qs(kMeanings[i]) +
                               QStringLiteral("）"));
        box->setToolTip(box->accessibleName());
        const std::uint16_t mask = bits[i].mask;
        connect(box, &QCheckBox::clicked, this, [this, mask] {
            m_controller.toggleFlag(mask);
            m_edited();
        });
        grid->addWidget(box, static_cast<int>(i / 5), static_cast<int>(i % 5));
        m_flags[i] = box;
    }
    layout->addWidget(flags);
    m_message = new QLabel(this);
    m_message->setWordWrap(true);
    layout->addWidget(m_message);
    connect(m_table, &QTableWidget::itemChanged, this, &RegistersPane::cellEdited);
}

QWidget* RegistersPane::focusTarget() {
    return m_table;
}

void RegistersPane::refresh() {
    m_filling = true;
    const std::vector<RegisterRow> rows = m_controller.registers();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int row = static_cast<int>(i) % kRegisterRows;
        const int column = static_cast<int>(i) / kRegisterRows * 2;
        setText(m_table, row, column, qs(rows[i].name), false, rows[i].changed);
        setText(m_table, row, column + 1, qs(FormatNumber(rows[i].value, 2, format())), true,
                rows[i].changed);
        QFont font = m_table->font();
        font.setBold(rows[i].changed);
        cell(m_table, row, column + 1, true)->setFont(font);
    }
    const std::vector<FlagBit> bits = m_controller.flags();
    for (std::size_t i = 0; i < bits.size(); ++i) {
        m_flags[i]->setChecked(bits[i].set);
        m_flags[i]->setStyleSheet(bits[i].changed ? QStringLiteral("color: rgb(200,0,0)")
                                                  : QString());
    }
    m_filling = false;
}

void RegistersPane::cellEdited(QTableWidgetItem* item) {
    if (m_filling || item->column() % 2 != 1)
        return;
    const auto index = static_cast<std::size_t>(item->column() / 2 * kRegisterRows + item->row());
    if (index >= m_controller.registers().size())
        return;
    const std::string name = m_controller.registers()[index].name;
    const std::optional<std::uint32_t> value = ParseNumber(item->text().toStdString(), 2, format());
    if (!value) {
        m_message->setText(QStringLiteral("“%1”不是%2的字数值，%3 没有改变。")
                               .arg(item->text(), qs(NumberFormatName(format())), qs(name)));
    } else {
        m_message->clear();
        m_controller.setRegister(name, static_cast<std::uint16_t>(*value));
    }
    m_edited();
}

// ---- Memory ---------------------------------------------------------------------------------

MemoryPane::MemoryPane(QWidget* parent, DebugController& controller, std::function<void()> edited)
    : DebugPane(parent, controller, std::move(edited)) {
    QVBoxLayout* layout = columnLayout(this);
    auto* top = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("地址(&A)："), this);
    m_expression = new QLineEdit(m_shownExpression, this);
    m_expression->setAccessibleName(QStringLiteral("内存地址：DS:SI、ES:100 或变量名"));
    m_expression->setPlaceholderText(QStringLiteral("DS:SI、ES:100 或变量名"));
    label->setBuddy(m_expression);
    top->addWidget(label);
    top->addWidget(m_expression, 1);
    top->addWidget(formatChoice(QStringLiteral("内存的数字格式")));
    layout->addLayout(top);
    m_message = new QLabel(this);
    m_message->setWordWrap(true);
    m_message->setAccessibleName(QStringLiteral("内存地址的提示"));
    layout->addWidget(m_message);
    QStringList headers{QStringLiteral("地址")};
    for (int i = 0; i < 16; ++i)
        headers << QStringLiteral("%1").arg(i, 1, 16).toUpper();
    headers << QStringLiteral("字符");
    m_table = makeTable(this, headers, QStringLiteral("内存"));
    m_table->setRowCount(kRows);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    layout->addWidget(m_table, 1);
    connect(m_expression, &QLineEdit::returnPressed, this,
            [this] { showExpression(m_expression->text()); });
    connect(m_table, &QTableWidget::itemChanged, this, &MemoryPane::cellEdited);
}

QWidget* MemoryPane::focusTarget() {
    return m_expression;
}

bool MemoryPane::showExpression(const QString& text) {
    const AddressResult result = m_controller.evaluate(text.toStdString());
    if (!result.address) {
        // The memory shown stays as it was; the expression stays for correcting.
        m_message->setText(qs(result.error));
        return false;
    }
    m_message->clear();
    m_shownExpression = text;
    refresh();
    return true;
}

void MemoryPane::refresh() {
    // Registers change with every step: the expression is evaluated again.
    const AddressResult result = m_controller.evaluate(m_shownExpression.toStdString());
    if (result.address)
        m_from = *result.address;
    m_filling = true;
    const std::vector<MemoryRow> rows = m_controller.memoryRows(m_from, kRows);
    for (int row = 0; row < kRows; ++row) {
        const MemoryRow& line = rows[static_cast<std::size_t>(row)];
        setText(m_table, row, 0, addressText(line.address));
        QString chars;
        for (int i = 0; i < 16; ++i) {
            const std::uint8_t byte = line.bytes[static_cast<std::size_t>(i)];
            setText(m_table, row, 1 + i, qs(FormatNumber(byte, 1, format())), true);
            chars += byte >= 0x20 && byte != 0x7F ? QChar(Cp437ToUnicode(byte)) : QChar('.');
        }
        setText(m_table, row, 17, chars);
    }
    m_filling = false;
}

void MemoryPane::cellEdited(QTableWidgetItem* item) {
    if (m_filling || item->column() < 1 || item->column() > 16)
        return;
    const CodeAddress at{
        m_from.segment,
        static_cast<std::uint16_t>(m_from.offset + item->row() * 16 + item->column() - 1)};
    if (const std::optional<std::uint32_t> value =
            ParseNumber(item->text().toStdString(), 1, format())) {
        m_message->clear();
        m_controller.writeByte(at, static_cast<std::uint8_t>(*value));
    } else {
        m_message->setText(QStringLiteral("“%1”不是%2的字节数值，%3 没有改变。")
                               .arg(item->text(), qs(NumberFormatName(format())), addressText(at)));
    }
    m_edited();
}

// ---- Stack ----------------------------------------------------------------------------------

StackPane::StackPane(QWidget* parent, DebugController& controller, std::function<void()> edited)
    : DebugPane(parent, controller, std::move(edited)) {
    QVBoxLayout* layout = columnLayout(this);
    m_table =
        makeTable(this, {QStringLiteral("地址"), QStringLiteral("值"), QStringLiteral("说明")},
                  QStringLiteral("堆栈"));
    m_table->setRowCount(kRows);
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    layout->addWidget(m_table);
}

QWidget* StackPane::focusTarget() {
    return m_table;
}

void StackPane::refresh() {
    const std::vector<StackRow> rows = m_controller.stackRows(kRows);
    for (int row = 0; row < kRows; ++row) {
        const StackRow& line = rows[static_cast<std::size_t>(row)];
        setText(m_table, row, 0,
                addressText(line.address) + (row == 0 ? QStringLiteral(" SP") : QString()));
        setText(m_table, row, 1, hex4(line.value));
        setText(m_table, row, 2, qs(line.note));
    }
}

// ---- Variables ------------------------------------------------------------------------------

VariablesPane::VariablesPane(QWidget* parent, DebugController& controller,
                             std::function<void()> edited)
    : DebugPane(parent, controller, std::move(edited)) {
    QVBoxLayout* layout = columnLayout(this);
    layout->addWidget(formatChoice(QStringLiteral("变量的数字格式")));
    m_table = makeTable(this,
                        {QStringLiteral("名称"), QStringLiteral("类型"), QStringLiteral("地址"),
                         QStringLiteral("值")},
                        QStringLiteral("变量"));
    layout->addWidget(m_table, 1);
    auto* watchRow = new QHBoxLayout;
    auto* watchLabel = new QLabel(QStringLiteral("监视(&W)："), this);
    m_watch = new QLineEdit(this);
    m_watch->setAccessibleName(QStringLiteral("监视的变量名：值改变时程序停下"));
    m_watch->setPlaceholderText(QStringLiteral("变量名，回车后值一改变就停下"));
    watchLabel->setBuddy(m_watch);
    watchRow->addWidget(watchLabel);
    watchRow->addWidget(m_watch, 1);
    layout->addLayout(watchRow);
    m_message = new QLabel(this);
    m_message->setWordWrap(true);
    m_message->setAccessibleName(QStringLiteral("变量的提示"));
    layout->addWidget(m_message);
    connect(m_table, &QTableWidget::itemChanged, this, &VariablesPane::cellEdited);
    connect(m_watch, &QLineEdit::returnPressed, this, &VariablesPane::addWatch);
}

void VariablesPane::addWatch() {
    const debugsession::Placement placement = m_controller.addWatch(m_watch->text().toStdString());
    if (placement.id == 0) {
        m_message->setText(qs(placement.message)); // the name stays for correcting
        return;
    }
    m_message->setText(
        QStringLiteral("正在监视 %1：它的值一改变，程序就停下。").arg(m_watch->text()));
    m_watch->clear();
}

QWidget* VariablesPane::focusTarget() {
    return m_table;
}

void VariablesPane::refresh() {
    m_filling = true;
    const std::vector<VariableRow>& variables = m_controller.variables();
    m_table->setRowCount(static_cast<int>(variables.size()));
    for (std::size_t i = 0; i < variables.size(); ++i) {
        const VariableRow& variable = variables[i];
        const int row = static_cast<int>(i);
        setText(m_table, row, 0, qs(variable.name));
        QString type = qs(variable.type);
        if (variable.count > 1)
            type += QStringLiteral("[%1]").arg(variable.count);
        setText(m_table, row, 1, type);
        setText(m_table, row, 2, addressText(variable.address));
        setText(m_table, row, 3, qs(m_controller.variableText(variable, format())), true);
    }
    if (variables.empty() && m_controller.loaded())
        m_message->setText(
            QStringLiteral("没有变量信息（程序没有调试信息文件，或没有定义变量）。"));
    m_filling = false;
}

void VariablesPane::cellEdited(QTableWidgetItem* item) {
    if (m_filling || item->column() != 3)
        return;
    const VariableRow variable = m_controller.variables()[static_cast<std::size_t>(item->row())];
    std::string error;
    if (m_controller.setVariable(variable, item->text().toStdString(), format(), error))
        m_message->clear();
    else
        m_message->setText(qs(error) + QStringLiteral(" 变量没有改变。"));
    m_edited();
}

// ---- Breakpoints ----------------------------------------------------------------------------

BreakpointsPane::BreakpointsPane(QWidget* parent, DebugController& controller,
                                 std::function<void()> edited)
    : DebugPane(parent, controller, std::move(edited)) {
    QVBoxLayout* layout = columnLayout(this);
    m_table = makeTable(this,
                        {QStringLiteral("文件"), QStringLiteral("行"), QStringLiteral("启用"),
                         QStringLiteral("第几次命中时停"), QStringLiteral("已命中")},
                        QStringLiteral("断点"));
    m_table->setAccessibleDescription(
        QStringLiteral("空格键启用或停用断点；“第几次命中时停”可编辑，1 表示每次都停"));
    layout->addWidget(m_table, 1);
    m_message = new QLabel(this);
    m_message->setWordWrap(true);
    m_message->setAccessibleName(QStringLiteral("断点的提示"));
    layout->addWidget(m_message);
    connect(m_table, &QTableWidget::itemChanged, this, &BreakpointsPane::cellEdited);
}

QWidget* BreakpointsPane::focusTarget() {
    return m_table;
}

void BreakpointsPane::refresh() {
    m_filling = true;
    m_rows = m_controller.breakpointRows();
    m_table->setRowCount(static_cast<int>(m_rows.size()));
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        const BreakpointRow& breakpoint = m_rows[i];
        const int row = static_cast<int>(i);
        setText(m_table, row, FileColumn, qs(breakpoint.file));
        setText(m_table, row, LineColumn, QString::number(breakpoint.line));
        QTableWidgetItem* enabled = cell(m_table, row, EnabledColumn);
        enabled->setFlags((enabled->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsEditable);
        enabled->setCheckState(breakpoint.enabled ? Qt::Checked : Qt::Unchecked);
        const QString state = breakpoint.enabled ? QStringLiteral("启用") : QStringLiteral("停用");
        if (enabled->text() != state)
            enabled->setText(state);
        setText(m_table, row, HitCountColumn, QString::number(breakpoint.hitCount), true);
        setText(m_table, row, HitsColumn,
                breakpoint.placed || !m_controller.loaded() ? QString::number(breakpoint.hits)
                                                            : QStringLiteral("（此处没有代码）"));
    }
    if (m_rows.empty())
        m_message->setText(QStringLiteral("没有断点：在编辑器中按 F9 或单击左边的断点栏设置。"));
    else if (m_message->text().startsWith(QStringLiteral("没有断点")))
        m_message->clear();
    m_filling = false;
}

void BreakpointsPane::cellEdited(QTableWidgetItem* item) {
    if (m_filling || item->row() >= static_cast<int>(m_rows.size()))
        return;
    const BreakpointRow breakpoint = m_rows[static_cast<std::size_t>(item->row())];
    if (item->column() == EnabledColumn) {
        m_controller.setBreakpointEnabled(breakpoint.file, breakpoint.line,
                                          item->checkState() == Qt::Checked);
    } else if (item->column() == HitCountColumn) {
        bool ok = false;
        const unsigned count = item->text().trimmed().toUInt(&ok);
        if (ok && count >= 1) {
            m_controller.setBreakpointHitCount(breakpoint.file, breakpoint.line, count);
            m_message->clear();
        } else {
            m_message->setText(QStringLiteral("“%1”不是命中次数：请输入 1 或更大的整数（1 "
                                              "表示每次都停）。断点没有改变。")
                                   .arg(item->text()));
        }
    } else {
        return;
    }
    m_edited();
}

// ---- Disassembly ----------------------------------------------------------------------------

DisassemblyPane::DisassemblyPane(QWidget* parent, DebugController& controller,
                                 std::function<void()> edited)
    : DebugPane(parent, controller, std::move(edited)) {
    QVBoxLayout* layout = columnLayout(this);
    m_note = new QLabel(this);
    m_note->setWordWrap(true);
    m_note->setAccessibleName(QStringLiteral("调试提示"));
    m_note->hide();
    layout->addWidget(m_note);
    m_list = new QListWidget(this);
    m_list->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_list->setAccessibleName(QStringLiteral("反汇编"));
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(m_list, 1);
}

QWidget* DisassemblyPane::focusTarget() {
    return m_list;
}

void DisassemblyPane::setNote(const QString& note) {
    m_note->setText(note);
    m_note->setVisible(!note.isEmpty());
}

void DisassemblyPane::refresh() {
    const std::vector<DisassemblyRow> rows = m_controller.disassembly(kBefore, kAfter);
    while (m_list->count() < static_cast<int>(rows.size()))
        m_list->addItem(QString());
    while (m_list->count() > static_cast<int>(rows.size()))
        delete m_list->takeItem(m_list->count() - 1);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const DisassemblyRow& row = rows[i];
        QString text = (row.current ? QStringLiteral("→ ") : QStringLiteral("  ")) +
                       addressText(row.address) + QLatin1Char(' ') +
                       qs(row.bytes).leftJustified(12) + qs(row.text);
        if (row.line)
            text += QStringLiteral("    ; 第 %1 行").arg(*row.line);
        QListWidgetItem* item = m_list->item(static_cast<int>(i));
        item->setText(text);
        QFont font = m_list->font();
        font.setBold(row.current);
        item->setFont(font);
        if (row.current)
            m_list->setCurrentItem(item);
    }
}

// ---- Screen ---------------------------------------------------------------------------------

ScreenPane::ScreenPane(QWidget* parent, DebugController& controller, std::function<void()> edited)
    : DebugPane(parent, controller, std::move(edited)) {
    QVBoxLayout* layout = columnLayout(this);
    m_view = new DosScreenView(this);
    m_view->setAccessibleName(QStringLiteral("程序屏幕"));
    m_view->installEventFilter(this);
    layout->addWidget(m_view, 1);
}

QWidget* ScreenPane::focusTarget() {
    return m_view;
}

void ScreenPane::setOnBreak(std::function<void()> onBreak) {
    m_view->setOnBreak(std::move(onBreak));
}

void ScreenPane::refresh() {
    ScreenPicture picture = PictureOf(m_controller.machine().video());
    if (!SameScreen(picture, m_view->picture()))
        m_view->setPicture(std::move(picture));
}

bool ScreenPane::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_view && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (IsBreakKey(key->key(), key->modifiers()))
            return false; // the view calls its break handler
        m_controller.machine().keyboard().set_shift_flags(BiosShiftFlags(key->modifiers()));
        if (const std::optional<machine::Key> bios =
                BiosKeyFor(key->key(), key->modifiers(), key->text()))
            m_controller.session().press_key(*bios);
        return true;
    }
    if (watched == m_view && event->type() == QEvent::KeyRelease) {
        // Heard by programs that took INT 09h over.
        auto* key = static_cast<QKeyEvent*>(event);
        if (!key->isAutoRepeat())
            if (const std::optional<machine::Key> bios =
                    BiosKeyFor(key->key(), key->modifiers(), key->text());
                bios && bios->scan != 0)
                m_controller.session().release_key(bios->scan);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- Console --------------------------------------------------------------------------------

ConsolePane::ConsolePane(QWidget* parent, DebugController& controller, std::function<void()> edited)
    : DebugPane(parent, controller, std::move(edited)) {
    QVBoxLayout* layout = columnLayout(this);
    m_transcript = new QPlainTextEdit(this);
    m_transcript->setReadOnly(true);
    m_transcript->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_transcript->setAccessibleName(QStringLiteral("命令行的输出"));
    m_transcript->setPlainText(
        QStringLiteral("DEBUG 命令（R、D、E、U、A、T、P、G …）作用于正在调试的同一个程序。\n"));
    layout->addWidget(m_transcript, 1);
    m_command = new QLineEdit(this);
    m_command->setAccessibleName(QStringLiteral("DEBUG 命令"));
    m_command->setPlaceholderText(QStringLiteral("输入 DEBUG 命令后按回车"));
    layout->addWidget(m_command);
    connect(m_command, &QLineEdit::returnPressed, this, [this] {
        const QString line = m_command->text();
        m_command->clear();
        m_transcript->appendPlainText(QLatin1Char('-') + line);
        const QString output = QString::fromStdString(m_controller.console(line.toStdString()));
        if (!output.isEmpty())
            m_transcript->appendPlainText(output.endsWith(QLatin1Char('\n')) ? output.chopped(1)
                                                                             : output);
        m_edited();
    });
}

QWidget* ConsolePane::focusTarget() {
    return m_command;
}

} // namespace velkor
