// The editor view widget: layout, context menu 163, keys the view handles
// itself (left arrow hook, F1, undo and redo), printing and the find dialog.
// Every decision about the text is the controller's.
#include "editor/widgets/editor_view.h"

#include "base/gbk.h"
#include "editor/widgets/find_text.h"
#include "editor/widgets/scintilla_text_control.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDialog>
#include <QFontDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QVBoxLayout>
#include <Qsci/qsciprinter.h>
#include <Qsci/qsciscintilla.h>

#include <algorithm>

namespace velkor {

namespace {

QString fromGbk(const std::string& bytes) {
    return QString::fromStdString(gbkToUtf8(bytes));
}

std::string toGbk(const QString& text) {
    return utf8ToGbk(text.toStdString());
}

using Sci = QsciScintillaBase;

// Markers and indicators of the assembler's messages, by severity.
constexpr int kErrorMarker = 0;
constexpr int kWarningMarker = 1;
constexpr int kMarkMargin = 1;
constexpr int kMarkMarginWidth = 14;
constexpr int kErrorIndicator = 8; // the first indicator free for applications
constexpr int kWarningIndicator = 9;
// The debugging mode's breakpoints and current line, in a margin of their own.
constexpr int kBreakpointMarker = 2;
constexpr int kDebugArrowMarker = 3;
constexpr int kDebugLineMarker = 4;
constexpr int kDisabledBreakpointMarker = 5; // a hollow dot
constexpr long kBreakpointMarkers = (1L << kBreakpointMarker) | (1L << kDisabledBreakpointMarker);
constexpr int kDebugMargin = 2;
constexpr int kDebugMarginWidth = 16;
const QColor kBreakpointColour(200, 0, 0);
const QColor kDebugArrowColour(255, 210, 0);
const QColor kDebugLineBack(255, 248, 180);
const QColor kErrorColour(220, 30, 30);
const QColor kWarningColour(230, 140, 0);
const QColor kErrorNoteBack(255, 235, 235);
const QColor kWarningNoteBack(255, 245, 220);

} // namespace

// The controller's window effects, as signals of the view.
class CBrannockView::Host final : public EditorHost {
public:
    explicit Host(CBrannockView& view) : m_view(view) {}

    void setStatusPane(int pane, const std::string& text) override {
        emit m_view.statusPaneChanged(pane, QString::fromStdString(text));
    }
    SymbolSink* navigationTree() override { return m_view.m_navigationTree; }
    void showMessage(const std::string& text) override { m_view.m_presentMessage(fromGbk(text)); }
    void textEdited() override { emit m_view.textEdited(); }
    void commandStatesChanged() override {
        emit m_view.undoRedoStateChanged(m_view.canUndo(), m_view.canRedo());
    }

private:
    CBrannockView& m_view;
};

// Find and replace in one small modeless dialog; the replace row shows only
// for Replace.
class CBrannockView::FindDialog final : public QDialog {
public:
    explicit FindDialog(CBrannockView& view) : QDialog(&view), m_view(view) {
        setWindowTitle(QStringLiteral("查找"));
        auto* grid = new QGridLayout(this);
        m_findEdit = new QLineEdit(this);
        m_replaceEdit = new QLineEdit(this);
        m_replaceLabel = new QLabel(QStringLiteral("替换为(&P):"), this);
        m_replaceLabel->setBuddy(m_replaceEdit);
        auto* findLabel = new QLabel(QStringLiteral("查找内容(&N):"), this);
        findLabel->setBuddy(m_findEdit);
        m_matchCase = new QCheckBox(QStringLiteral("区分大小写(&C)"), this);
        m_wholeWord = new QCheckBox(QStringLiteral("全字匹配(&W)"), this);
        auto* findNext = new QPushButton(QStringLiteral("查找下一个(&F)"), this);
        m_replaceButton = new QPushButton(QStringLiteral("替换(&R)"), this);
        m_replaceAllButton = new QPushButton(QStringLiteral("全部替换(&A)"), this);
        auto* cancel = new QPushButton(QStringLiteral("取消"), this);
        findNext->setDefault(true);
        grid->addWidget(findLabel, 0, 0);
        grid->addWidget(m_findEdit, 0, 1);
        grid->addWidget(m_replaceLabel, 1, 0);
        grid->addWidget(m_replaceEdit, 1, 1);
        grid->addWidget(m_matchCase, 2, 0, 1, 2);
        grid->addWidget(m_wholeWord, 3, 0, 1, 2);
        auto* buttons = new QVBoxLayout;
        for (QPushButton* button : {findNext, m_replaceButton, m_replaceAllButton, cancel})
            buttons->addWidget(button);
        buttons->addStretch();
        grid->addLayout(buttons, 0, 2, 5, 1);
        connect(findNext, &QPushButton::clicked, this, [this] {
            take();
            m_view.runFind(true);
        });
        connect(m_replaceButton, &QPushButton::clicked, this, [this] {
            take();
            m_view.replaceOnce(toGbk(m_replaceEdit->text()));
        });
        connect(m_replaceAllButton, &QPushButton::clicked, this, [this] {
            take();
            m_view.replaceAll(toGbk(m_replaceEdit->text()));
        });
        connect(cancel, &QPushButton::clicked, this, &QDialog::hide);
    }

    void open(bool withReplace, const QString& initial) {
        setWindowTitle(withReplace ? QStringLiteral("替换") : QStringLiteral("查找"));
        for (QWidget* w :
             {static_cast<QWidget*>(m_replaceLabel), static_cast<QWidget*>(m_replaceEdit),
              static_cast<QWidget*>(m_replaceButton), static_cast<QWidget*>(m_replaceAllButton)})
            w->setVisible(withReplace);
        if (!initial.isEmpty())
            m_findEdit->setText(initial);
        m_findEdit->selectAll();
        show();
        raise();
        activateWindow();
        m_findEdit->setFocus();
    }

private:
    void take() {
        m_view.m_findText = m_findEdit->text();
        m_view.m_findMatchCase = m_matchCase->isChecked();
        m_view.m_findWholeWord = m_wholeWord->isChecked();
    }

    CBrannockView& m_view;
    QLineEdit* m_findEdit;
    QLineEdit* m_replaceEdit;
    QLabel* m_replaceLabel;
    QCheckBox* m_matchCase;
    QCheckBox* m_wholeWord;
    QPushButton* m_replaceButton;
    QPushButton* m_replaceAllButton;
};

CBrannockView::CBrannockView(QWidget* parent)
    : QWidget(parent), m_control(std::make_unique<ScintillaTextControl>(this)),
      m_host(std::make_unique<Host>(*this)),
      m_controller(std::make_unique<EditorController>(*m_control, *m_host)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(&m_control->widget());
    setFocusProxy(&m_control->widget());
    m_control->widget().installEventFilter(this);
    m_presentMessage = [this](const QString& text) {
        QMessageBox::information(this, QGuiApplication::applicationDisplayName(), text);
    };
}

CBrannockView::~CBrannockView() {
    // The controller detaches from the control before the control goes.
    m_controller.reset();
}

QsciScintilla& CBrannockView::editorWidget() {
    return m_control->widget();
}

void CBrannockView::setMessagePresenter(std::function<void(const QString&)> present) {
    m_presentMessage = std::move(present);
}

void CBrannockView::insertLoadedText(const std::string& bytes) {
    // Loading makes no undo record and no colouring of its own.
    m_control->replaceSelection(bytes, EditOrigin::Load);
}

void CBrannockView::OnInitialUpdate(const EditorSettings& settings) {
    m_controller->OnInitialUpdate(settings);
    emit undoRedoStateChanged(canUndo(), canRedo());
}

std::string CBrannockView::text() const {
    return m_control->text();
}

bool CBrannockView::hasSelection() const {
    return !m_control->selection().empty();
}

void CBrannockView::undo() {
    m_controller->Undo();
}

void CBrannockView::redo() {
    m_controller->Redo();
}

void CBrannockView::cut() {
    m_control->cut();
}

void CBrannockView::copy() {
    m_control->copy();
}

void CBrannockView::paste() {
    m_control->paste();
}

void CBrannockView::selectAll() {
    m_control->setSelection(0, -1);
}

void CBrannockView::find() {
    if (m_findDialog == nullptr)
        m_findDialog = new FindDialog(*this);
    m_findDialog->open(false, fromGbk(m_control->selectedText()));
}

void CBrannockView::replace() {
    if (m_findDialog == nullptr)
        m_findDialog = new FindDialog(*this);
    m_findDialog->open(true, fromGbk(m_control->selectedText()));
}

void CBrannockView::findNext() {
    if (m_findText.isEmpty()) {
        find();
        return;
    }
    runFind(true);
}

void CBrannockView::setFindText(const QString& text, bool matchCase, bool wholeWord) {
    m_findText = text;
    m_findMatchCase = matchCase;
    m_findWholeWord = wholeWord;
}

bool CBrannockView::runFind(bool forward) {
    const FindOptions options{m_findMatchCase, m_findWholeWord, forward};
    const CharRange sel = m_control->selection();
    const std::string needle = toGbk(m_findText);
    const std::string text = m_control->text();
    std::optional<CharRange> match =
        FindInText(text, needle, forward ? sel.cpMax : sel.cpMin, options);
    if (!match) {
        m_presentMessage(QStringLiteral("找不到 \"%1\"").arg(m_findText));
        return false;
    }
    m_control->setSelection(match->cpMin, match->cpMax);
    return true;
}

bool CBrannockView::replaceOnce(const std::string& replacement) {
    const CharRange sel = m_control->selection();
    const std::string needle = toGbk(m_findText);
    const FindOptions options{m_findMatchCase, m_findWholeWord, true};
    // The selection is replaced only when it is a match; the next match follows.
    if (FindInText(m_control->text(), needle, sel.cpMin, options) == std::optional(sel) &&
        !sel.empty())
        m_control->replaceSelection(replacement);
    return runFind(true);
}

int CBrannockView::replaceAll(const std::string& replacement) {
    const std::string needle = toGbk(m_findText);
    const FindOptions options{m_findMatchCase, m_findWholeWord, true};
    int count = 0;
    Pos from = 0;
    while (auto match = FindInText(m_control->text(), needle, from, options)) {
        m_control->setSelection(match->cpMin, match->cpMax);
        m_control->replaceSelection(replacement);
        from = match->cpMin + static_cast<Pos>(replacement.size());
        ++count;
    }
    return count;
}

QsciPrinter& CBrannockView::printer() {
    if (!m_printer) {
        m_printer = std::make_unique<QsciPrinter>();
        // 720 twips (half an inch) on every side.
        m_printer->setPageMargins(QMarginsF(12.7, 12.7, 12.7, 12.7), QPageLayout::Millimeter);
        m_printer->setWrapMode(QsciScintilla::WrapNone);
    }
    return *m_printer;
}

void CBrannockView::print() {
    QPrintDialog dialog(&printer(), this);
    if (dialog.exec() == QDialog::Accepted)
        printer().printRange(&m_control->widget());
}

void CBrannockView::printPreview() {
    QPrintPreviewDialog dialog(&printer(), this);
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this,
            [this](QPrinter*) { printer().printRange(&m_control->widget()); });
    dialog.exec();
}

void CBrannockView::printSetup() {
    QPageSetupDialog dialog(&printer(), this);
    dialog.exec();
}

void CBrannockView::recolourAll() {
    m_controller->RecolourAll();
}

void CBrannockView::refreshSymbolList() {
    m_controller->RefreshSymbolList();
}

void CBrannockView::chooseBaseFont() {
    const CharFormat& base = m_controller->engine().baseFormat();
    QFont initial(ScintillaTextControl::displayFamily(base.face));
    initial.setPointSizeF(base.heightTwips / 20.0);
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, initial, this);
    if (!ok)
        return;
    const auto answer = QMessageBox::warning(
        this, QStringLiteral("警告"),
        QStringLiteral("您确定您有必要改变基本字体吗?\n\n改变基本字体可能导致不可预料的后果\n\n"
                       "请先保存文档 -- 点击取消."),
        QMessageBox::Ok | QMessageBox::Cancel);
    if (answer != QMessageBox::Ok)
        return;
    FontChoice choice;
    choice.face = chosen.family().toStdString();
    choice.pointSizeTenths = static_cast<int>(chosen.pointSizeF() * 10 + 0.5);
    // Qt's weights use the same 100..900 scale as the rule that compares with 700.
    choice.weight = static_cast<int>(chosen.weight());
    choice.italic = chosen.italic();
    m_controller->SetBaseFormat(BaseFormatFromFont(choice));
}

void CBrannockView::selectSourceLine(const QString& column0) {
    m_controller->SelectSourceLine(toGbk(column0));
}

void CBrannockView::goToDefinition(const QString& symbol, SymbolSink* tree) {
    if (tree == nullptr)
        return;
    m_controller->GoToDefinition(toGbk(symbol), *tree);
}

void CBrannockView::reloadSettings(const EditorSettings& settings) {
    m_controller->ReloadSettings(settings);
}

// The symbols, wavy lines and note colours of the messages, and the margin
// that shows the symbols (hidden while there are no marks).
void CBrannockView::showMarkMargin() {
    QsciScintilla& w = m_control->widget();
    w.SendScintilla(Sci::SCI_MARKERDEFINE, kErrorMarker, Sci::SC_MARK_CIRCLE);
    w.SendScintilla(Sci::SCI_MARKERSETFORE, kErrorMarker, kErrorColour);
    w.SendScintilla(Sci::SCI_MARKERSETBACK, kErrorMarker, kErrorColour);
    w.SendScintilla(Sci::SCI_MARKERDEFINE, kWarningMarker, Sci::SC_MARK_SHORTARROW);
    w.SendScintilla(Sci::SCI_MARKERSETFORE, kWarningMarker, kWarningColour);
    w.SendScintilla(Sci::SCI_MARKERSETBACK, kWarningMarker, kWarningColour);
    w.SendScintilla(Sci::SCI_SETMARGINTYPEN, kMarkMargin, Sci::SC_MARGIN_SYMBOL);
    w.SendScintilla(Sci::SCI_SETMARGINMASKN, kMarkMargin,
                    (1L << kErrorMarker) | (1L << kWarningMarker));
    w.SendScintilla(Sci::SCI_SETMARGINWIDTHN, kMarkMargin, kMarkMarginWidth);
    w.SendScintilla(Sci::SCI_INDICSETSTYLE, kErrorIndicator, Sci::INDIC_SQUIGGLE);
    w.SendScintilla(Sci::SCI_INDICSETFORE, kErrorIndicator, kErrorColour);
    w.SendScintilla(Sci::SCI_INDICSETSTYLE, kWarningIndicator, Sci::INDIC_SQUIGGLE);
    w.SendScintilla(Sci::SCI_INDICSETFORE, kWarningIndicator, kWarningColour);
    if (m_annotationStyles < 0) {
        m_annotationStyles = static_cast<int>(w.SendScintilla(Sci::SCI_ALLOCATEEXTENDEDSTYLES, 2));
        w.SendScintilla(Sci::SCI_ANNOTATIONSETSTYLEOFFSET, m_annotationStyles);
    }
    const QColor backs[] = {kErrorNoteBack, kWarningNoteBack};
    const QColor fores[] = {kErrorColour.darker(150), kWarningColour.darker(150)};
    for (int i = 0; i < 2; ++i) {
        const auto style = static_cast<unsigned long>(m_annotationStyles + i);
        w.SendScintilla(Sci::SCI_STYLESETFORE, style, fores[i]);
        w.SendScintilla(Sci::SCI_STYLESETBACK, style, backs[i]);
    }
    w.SendScintilla(Sci::SCI_ANNOTATIONSETVISIBLE, Sci::ANNOTATION_STANDARD);
}

void CBrannockView::showDebugMargin(bool shown) {
    QsciScintilla& w = m_control->widget();
    if (!m_debugMarkersDefined) {
        m_debugMarkersDefined = true;
        w.SendScintilla(Sci::SCI_MARKERDEFINE, kBreakpointMarker, Sci::SC_MARK_CIRCLE);
        w.SendScintilla(Sci::SCI_MARKERSETFORE, kBreakpointMarker, kBreakpointColour);
        w.SendScintilla(Sci::SCI_MARKERSETBACK, kBreakpointMarker, kBreakpointColour);
        w.SendScintilla(Sci::SCI_MARKERDEFINE, kDisabledBreakpointMarker, Sci::SC_MARK_CIRCLE);
        w.SendScintilla(Sci::SCI_MARKERSETFORE, kDisabledBreakpointMarker, kBreakpointColour);
        w.SendScintilla(Sci::SCI_MARKERSETBACK, kDisabledBreakpointMarker, QColor(Qt::white));
        w.SendScintilla(Sci::SCI_MARKERDEFINE, kDebugArrowMarker, Sci::SC_MARK_SHORTARROW);
        w.SendScintilla(Sci::SCI_MARKERSETFORE, kDebugArrowMarker, QColor(Qt::black));
        w.SendScintilla(Sci::SCI_MARKERSETBACK, kDebugArrowMarker, kDebugArrowColour);
        w.SendScintilla(Sci::SCI_MARKERDEFINE, kDebugLineMarker, Sci::SC_MARK_BACKGROUND);
        w.SendScintilla(Sci::SCI_MARKERSETBACK, kDebugLineMarker, kDebugLineBack);
        w.SendScintilla(Sci::SCI_SETMARGINTYPEN, kDebugMargin, Sci::SC_MARGIN_SYMBOL);
        w.SendScintilla(Sci::SCI_SETMARGINMASKN, kDebugMargin,
                        kBreakpointMarkers | (1L << kDebugArrowMarker));
        w.SendScintilla(Sci::SCI_SETMARGINSENSITIVEN, kDebugMargin, 1L);
        connect(&w, &QsciScintilla::marginClicked, this,
                [this](int margin, int line, Qt::KeyboardModifiers) {
                    if (margin == kDebugMargin)
                        toggleBreakpoint(line);
                });
    }
    w.SendScintilla(Sci::SCI_SETMARGINWIDTHN, kDebugMargin, shown ? kDebugMarginWidth : 0L);
}

bool CBrannockView::toggleBreakpoint(int line) {
    QsciScintilla& w = m_control->widget();
    if (line < 0 || line >= static_cast<int>(w.SendScintilla(Sci::SCI_GETLINECOUNT)))
        return false;
    showDebugMargin(true);
    const bool had = (w.SendScintilla(Sci::SCI_MARKERGET, line) & kBreakpointMarkers) != 0;
    if (had) {
        w.SendScintilla(Sci::SCI_MARKERDELETE, line, kBreakpointMarker);
        w.SendScintilla(Sci::SCI_MARKERDELETE, line, kDisabledBreakpointMarker);
    } else {
        w.SendScintilla(Sci::SCI_MARKERADD, line, kBreakpointMarker);
    }
    emit breakpointsChanged();
    return !had;
}

std::vector<int> CBrannockView::markedLines(long mask) const {
    QsciScintilla& w = m_control->widget();
    std::vector<int> lines;
    for (long line = w.SendScintilla(Sci::SCI_MARKERNEXT, 0L, mask); line >= 0;
         line = w.SendScintilla(Sci::SCI_MARKERNEXT, line + 1, mask))
        lines.push_back(static_cast<int>(line));
    return lines;
}

std::vector<int> CBrannockView::breakpointLines() const {
    return markedLines(kBreakpointMarkers);
}

std::vector<int> CBrannockView::disabledBreakpointLines() const {
    return markedLines(1L << kDisabledBreakpointMarker);
}

void CBrannockView::setBreakpointLines(const std::vector<int>& lines,
                                       const std::vector<int>& disabled) {
    QsciScintilla& w = m_control->widget();
    if (!lines.empty())
        showDebugMargin(true);
    w.SendScintilla(Sci::SCI_MARKERDELETEALL, kBreakpointMarker);
    w.SendScintilla(Sci::SCI_MARKERDELETEALL, kDisabledBreakpointMarker);
    for (const int line : lines)
        w.SendScintilla(Sci::SCI_MARKERADD, line,
                        std::ranges::find(disabled, line) == disabled.end()
                            ? kBreakpointMarker
                            : kDisabledBreakpointMarker);
}

void CBrannockView::setDebugLine(std::optional<int> line) {
    QsciScintilla& w = m_control->widget();
    w.SendScintilla(Sci::SCI_MARKERDELETEALL, kDebugArrowMarker);
    w.SendScintilla(Sci::SCI_MARKERDELETEALL, kDebugLineMarker);
    m_debugArrowHandle = -1;
    if (!line || *line < 0 || *line >= static_cast<int>(w.SendScintilla(Sci::SCI_GETLINECOUNT)))
        return;
    showDebugMargin(true);
    m_debugArrowHandle =
        static_cast<int>(w.SendScintilla(Sci::SCI_MARKERADD, *line, kDebugArrowMarker));
    w.SendScintilla(Sci::SCI_MARKERADD, *line, kDebugLineMarker);
    w.SendScintilla(Sci::SCI_ENSUREVISIBLEENFORCEPOLICY, *line);
    w.ensureLineVisible(*line);
}

std::optional<int> CBrannockView::debugLine() const {
    if (m_debugArrowHandle < 0)
        return std::nullopt;
    const long line =
        m_control->widget().SendScintilla(Sci::SCI_MARKERLINEFROMHANDLE, m_debugArrowHandle);
    return line < 0 ? std::nullopt : std::optional<int>(static_cast<int>(line));
}

void CBrannockView::addSourceMark(int id, const SourceMark& mark) {
    QsciScintilla& w = m_control->widget();
    const int lines = static_cast<int>(w.SendScintilla(Sci::SCI_GETLINECOUNT));
    if (mark.line < 0 || mark.line >= lines)
        return;
    const bool warning = mark.severity == MarkSeverity::Warning;
    if (m_shownMarks.empty())
        showMarkMargin();
    const int handle = static_cast<int>(
        w.SendScintilla(Sci::SCI_MARKERADD, mark.line, warning ? kWarningMarker : kErrorMarker));
    m_shownMarks.push_back({id, handle});

    // The wavy line runs under the line's text, from its first non-blank.
    const long start = w.SendScintilla(Sci::SCI_GETLINEINDENTPOSITION, mark.line);
    const long end = w.SendScintilla(Sci::SCI_GETLINEENDPOSITION, mark.line);
    if (end > start) {
        w.SendScintilla(Sci::SCI_SETINDICATORCURRENT,
                        warning ? kWarningIndicator : kErrorIndicator);
        w.SendScintilla(Sci::SCI_INDICATORFILLRANGE, static_cast<unsigned long>(start),
                        end - start);
    }

    // Several messages on one line stand one under the other; the line's note
    // is an error's when any of them is.
    QString note = sourceMarkText(mark.line);
    note +=
        (note.isEmpty() ? QString() : QStringLiteral("\n")) + QString::fromStdString(mark.message);
    const bool hadError = w.SendScintilla(Sci::SCI_ANNOTATIONGETLINES, mark.line) > 0 &&
                          w.SendScintilla(Sci::SCI_ANNOTATIONGETSTYLE, mark.line) == 0;
    const QByteArray utf8 = note.toUtf8();
    w.SendScintilla(Sci::SCI_ANNOTATIONSETTEXT, static_cast<uintptr_t>(mark.line),
                    utf8.constData());
    w.SendScintilla(Sci::SCI_ANNOTATIONSETSTYLE, mark.line, warning && !hadError ? 1 : 0);
}

void CBrannockView::clearSourceMarks() {
    if (m_shownMarks.empty())
        return;
    QsciScintilla& w = m_control->widget();
    w.SendScintilla(Sci::SCI_MARKERDELETEALL, kErrorMarker);
    w.SendScintilla(Sci::SCI_MARKERDELETEALL, kWarningMarker);
    const long length = w.SendScintilla(Sci::SCI_GETLENGTH);
    for (int indicator : {kErrorIndicator, kWarningIndicator}) {
        w.SendScintilla(Sci::SCI_SETINDICATORCURRENT, indicator);
        w.SendScintilla(Sci::SCI_INDICATORCLEARRANGE, 0UL, length);
    }
    w.SendScintilla(Sci::SCI_ANNOTATIONCLEARALL);
    w.SendScintilla(Sci::SCI_SETMARGINWIDTHN, kMarkMargin, 0L);
    m_shownMarks.clear();
}

std::optional<int> CBrannockView::sourceMarkLine(int id) const {
    for (const ShownMark& shown : m_shownMarks)
        if (shown.id == id) {
            const long line =
                m_control->widget().SendScintilla(Sci::SCI_MARKERLINEFROMHANDLE, shown.handle);
            if (line < 0)
                return std::nullopt;
            return static_cast<int>(line);
        }
    return std::nullopt;
}

bool CBrannockView::goToSourceMark(int id) {
    const std::optional<int> line = sourceMarkLine(id);
    if (!line)
        return false;
    m_controller->SelectLine(*line);
    revealNoteBelow(*line);
    return true;
}

// Selecting a line scrolls only as far as the line; its message stands below
// it and would be left under the bottom edge.
void CBrannockView::revealNoteBelow(int line) {
    QsciScintilla& w = m_control->widget();
    const long noteRows = w.SendScintilla(Sci::SCI_ANNOTATIONGETLINES, line);
    if (noteRows <= 0)
        return;
    const long first = w.SendScintilla(Sci::SCI_GETFIRSTVISIBLELINE);
    const long onScreen = w.SendScintilla(Sci::SCI_LINESONSCREEN);
    const long shown = w.SendScintilla(Sci::SCI_VISIBLEFROMDOCLINE, line);
    const long lastNoteRow = shown + noteRows;
    if (lastNoteRow >= first + onScreen)
        w.SendScintilla(Sci::SCI_SETFIRSTVISIBLELINE, std::min(shown, lastNoteRow - onScreen + 1));
}

QString CBrannockView::sourceMarkText(int line) const {
    const QsciScintilla& w = m_control->widget();
    const long length =
        w.SendScintilla(Sci::SCI_ANNOTATIONGETTEXT, line, static_cast<void*>(nullptr));
    if (length <= 0)
        return {};
    QByteArray text(static_cast<int>(length) + 1, '\0');
    w.SendScintilla(Sci::SCI_ANNOTATIONGETTEXT, static_cast<unsigned long>(line),
                    static_cast<void*>(text.data()));
    text.truncate(static_cast<int>(length));
    return QString::fromUtf8(text);
}

void CBrannockView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    const auto add = [&](const QString& text, bool enabled, void (CBrannockView::*slot)()) {
        QAction* action = menu.addAction(text);
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this, slot);
    };
    const bool selected = hasSelection();
    const bool clipboardHasText = !QGuiApplication::clipboard()->text().isEmpty();
    add(QStringLiteral("剪切(&T)\tCtrl+X"), selected, &CBrannockView::cut);
    add(QStringLiteral("复制(&C)\tCtrl+C"), selected, &CBrannockView::copy);
    add(QStringLiteral("粘贴(&P)\tCtrl+V"), clipboardHasText, &CBrannockView::paste);
    menu.addSeparator();
    add(QStringLiteral("撤消(&U)\tCtrl+Z"), canUndo(), &CBrannockView::undo);
    add(QStringLiteral("重做(&R)\tCtrl+Y"), canRedo(), &CBrannockView::redo);
    menu.addSeparator();
    add(QStringLiteral("全选(&L)\tCtrl+A"), true, &CBrannockView::selectAll);
    menu.exec(event->globalPos());
    event->accept();
}

bool CBrannockView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &m_control->widget() && event->type() == QEvent::KeyPress)
        return handleKey(static_cast<QKeyEvent*>(event));
    return QWidget::eventFilter(watched, event);
}

// Keys the view handles before the widget; true when the key is used up.
bool CBrannockView::handleKey(QKeyEvent* event) {
    const Qt::KeyboardModifiers mods =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    switch (event->key()) {
    case Qt::Key_Left:
        // The assist may move the caret first; the widget then moves it on.
        m_controller->OnKeyLeft();
        return false;
    case Qt::Key_F1:
        m_controller->OnHelp();
        return true;
    case Qt::Key_Z:
        if (mods != Qt::ControlModifier)
            return false;
        undo();
        return true;
    case Qt::Key_Backspace:
        if (mods != Qt::AltModifier)
            return false;
        undo();
        return true;
    case Qt::Key_Y:
        if (mods != Qt::ControlModifier)
            return false;
        redo();
        return true;
    case Qt::Key_A:
        if (mods != Qt::ControlModifier)
            return false;
        selectAll();
        return true;
    default:
        return false;
    }
}

} // namespace velkor
