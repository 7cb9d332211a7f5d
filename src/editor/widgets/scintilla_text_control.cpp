// The QScintilla adapter: mirrors every storage change of the GBK copy into the
// widget, converts positions line by line, maps formats to widget styles, and
// routes the widget's input through the shared editing semantics. The widget is
// read-only except inside WriteAccess, so no input path can change it unseen.
#include "editor/widgets/scintilla_text_control.h"

#include "base/gbk.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QFontDatabase>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>
#include <Qsci/qsciscintilla.h>

#include <algorithm>

namespace velkor {

namespace {

using Sci = QsciScintillaBase;

long utf8Width(char32_t codePoint) {
    return codePoint < 0x80 ? 1 : codePoint < 0x800 ? 2 : codePoint < 0x10000 ? 3 : 4;
}

// Keys that edit text where the caret is; no window command may take them.
bool isTextKey(const QKeyEvent& event) {
    const Qt::KeyboardModifiers mods =
        event.modifiers() &
        (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    switch (event.key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        return mods == Qt::NoModifier || mods == Qt::ControlModifier;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return (mods & ~Qt::ShiftModifier) == Qt::NoModifier;
    default:
        break;
    }
    const QString text = event.text();
    const bool printable = !text.isEmpty() && text.at(0).isPrint();
    // Ctrl+Alt together is AltGr on some keyboards, which types characters.
    const bool commandChord = (mods & (Qt::ControlModifier | Qt::MetaModifier)) &&
                              !(mods & Qt::ControlModifier && mods & Qt::AltModifier);
    return printable && !commandChord && !(mods == Qt::AltModifier);
}

bool isContinuationByte(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

} // namespace

// The part of `before` that differs from `after`, as a replacement that keeps
// the common start and end; both ends fall on UTF-8 character boundaries.
ScintillaTextControl::Change ScintillaTextControl::differingPart(std::string_view before,
                                                                 std::string_view after) {
    const std::size_t shorter = std::min(before.size(), after.size());
    std::size_t prefix = 0;
    while (prefix < shorter && before[prefix] == after[prefix])
        ++prefix;
    const auto boundary = [](std::string_view text, std::size_t at) {
        return at >= text.size() || !isContinuationByte(text[at]);
    };
    while (prefix > 0 && !(boundary(before, prefix) && boundary(after, prefix)))
        --prefix;
    std::size_t suffix = 0;
    while (suffix < shorter - prefix &&
           before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    while (suffix > 0 && !boundary(before, before.size() - suffix))
        --suffix;
    return {static_cast<long>(prefix), static_cast<long>(before.size() - prefix - suffix),
            std::string(after.substr(prefix, after.size() - prefix - suffix))};
}

std::string QtClipboard::text() const {
    return utf8ToGbk(QGuiApplication::clipboard()->text().toStdString());
}

void QtClipboard::setText(std::string bytes) {
    QGuiApplication::clipboard()->setText(QString::fromStdString(gbkToUtf8(bytes)));
}

// Lifts the widget's read-only state for the adapter's own changes and keeps
// the widget's notifications from being taken for user actions meanwhile.
class ScintillaTextControl::WriteAccess {
public:
    explicit WriteAccess(ScintillaTextControl& control)
        : m_control(control), m_wasApplying(control.m_applying) {
        m_control.m_applying = true;
        m_control.widget().SendScintilla(Sci::SCI_SETREADONLY, 0UL, 0L);
    }
    ~WriteAccess() {
        m_control.widget().SendScintilla(Sci::SCI_SETREADONLY, 1UL, 0L);
        m_control.m_applying = m_wasApplying;
    }
    WriteAccess(const WriteAccess&) = delete;
    WriteAccess& operator=(const WriteAccess&) = delete;

private:
    ScintillaTextControl& m_control;
    bool m_wasApplying;
};

// The widget: QScintilla for display, caret movement and mouse selection; every
// input that edits goes to the control instead.
class ScintillaTextControl::Widget final : public QsciScintilla {
public:
    Widget(ScintillaTextControl& control, QWidget* parent)
        : QsciScintilla(parent), m_control(control), m_preedit(new QLabel(viewport())) {
        m_preedit->hide();
        m_preedit->setAutoFillBackground(true);
        // Drops arrive at the viewport and reach dropEvent only if it takes them.
        viewport()->setAcceptDrops(true);
        static const bool accessibilityDeferred = [] {
            QAccessible::installFactory(&plainAccessibleWithoutClient);
            static ClientWatch watch;
            QAccessible::installActivationObserver(&watch);
            return true;
        }();
        (void)accessibilityDeferred;
    }

    // QScintilla's own accessible interface counts the characters from the start of the text
    // at every caret move and paint, even when no assistive technology listens (the toolkit
    // creates interfaces for its events either way): milliseconds per keystroke in a long
    // source. While no client is active the widget gets a plain interface instead; when a
    // client comes or goes the widgets' interfaces are dropped, and the next query gets the
    // kind that fits (QScintilla's, with the text, while a client is active).
    static inline bool s_accessibilityClient = false;
    static QAccessibleInterface* plainAccessibleWithoutClient(const QString&, QObject* object) {
        if (s_accessibilityClient || QAccessible::isActive())
            return nullptr;
        auto* widget = dynamic_cast<Widget*>(object);
        return widget ? new QAccessibleWidget(widget, QAccessible::EditableText) : nullptr;
    }
    struct ClientWatch final : QAccessible::ActivationObserver {
        void accessibilityActiveChanged(bool active) override {
            s_accessibilityClient = active;
            for (QWidget* candidate : QApplication::allWidgets())
                if (dynamic_cast<Widget*>(candidate))
                    if (QAccessibleInterface* shown =
                            QAccessible::queryAccessibleInterface(candidate))
                        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(shown));
        }
    };

protected:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::ShortcutOverride && isTextKey(*static_cast<QKeyEvent*>(e))) {
            e->accept();
            return true;
        }
        return QsciScintilla::event(e);
    }

    void keyPressEvent(QKeyEvent* e) override {
        if (editKey(*e)) {
            e->accept();
            return;
        }
        if (paragraphKey(*e)) {
            e->accept();
            m_control.syncSelectionFromWidget();
            return;
        }
        QsciScintilla::keyPressEvent(e);
        m_control.syncSelectionFromWidget();
    }

    void inputMethodEvent(QInputMethodEvent* e) override {
        if (!e->commitString().isEmpty())
            m_control.typeCharacters(e->commitString());
        showPreedit(e->preeditString());
        e->accept();
    }

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override {
        if (query == Qt::ImEnabled)
            return true;
        return QsciScintilla::inputMethodQuery(query);
    }

    void mousePressEvent(QMouseEvent* e) override {
        // No selection paste with the middle button: every paste is announced.
        if (e->button() == Qt::MiddleButton) {
            e->accept();
            return;
        }
        QsciScintilla::mousePressEvent(e);
        m_control.syncSelectionFromWidget();
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        QsciScintilla::mouseMoveEvent(e);
        m_control.syncSelectionFromWidget();
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        QsciScintilla::mouseReleaseEvent(e);
        m_control.syncSelectionFromWidget();
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        QsciScintilla::mouseDoubleClickEvent(e);
        m_control.syncSelectionFromWidget();
    }

    void dragEnterEvent(QDragEnterEvent* e) override { acceptText(e); }
    void dragMoveEvent(QDragMoveEvent* e) override { acceptText(e); }
    void dropEvent(QDropEvent* e) override {
        if (!e->mimeData()->hasText()) {
            e->ignore();
            return;
        }
        const QPointF at = e->position();
        const long widgetPos =
            SendScintilla(Sci::SCI_POSITIONFROMPOINT, static_cast<unsigned long>(at.x()),
                          static_cast<long>(at.y()));
        const Pos destination = m_control.fromWidgetPos(widgetPos);
        const bool fromHere = e->source() == this || e->source() == viewport();
        if (fromHere && e->proposedAction() == Qt::MoveAction)
            m_control.moveSelectionTo(destination);
        else
            m_control.insertDropped(destination, utf8ToGbk(e->mimeData()->text().toStdString()));
        // Reported as a copy, so the drag source never removes text itself.
        e->setDropAction(Qt::CopyAction);
        e->accept();
    }

    // The view shows its own menu.
    void contextMenuEvent(QContextMenuEvent* e) override { e->ignore(); }

    // Tab is text here, never a focus change.
    bool focusNextPrevChild(bool) override { return false; }

private:
    // Routes an editing key through the shared semantics; false for keys the
    // widget handles itself (caret movement, selection).
    bool editKey(const QKeyEvent& e) {
        const Qt::KeyboardModifiers mods =
            e.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
        const bool ctrl = mods == Qt::ControlModifier;
        const bool shift = mods == Qt::ShiftModifier;
        const bool plain = mods == Qt::NoModifier;
        switch (e.key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (!(plain || shift))
                return false;
            m_control.pressEnter();
            return true;
        case Qt::Key_Backspace:
            if (ctrl)
                m_control.deleteWordLeft();
            else if (plain || shift)
                m_control.pressBackspace();
            else
                return false;
            return true;
        case Qt::Key_Delete:
            if (ctrl)
                m_control.deleteWordRight();
            else if (shift)
                m_control.cut();
            else if (plain)
                m_control.pressDelete();
            else
                return false;
            return true;
        case Qt::Key_Insert:
            if (shift)
                m_control.paste();
            else if (ctrl)
                m_control.copy();
            // Plain Insert would switch the widget to overtype, which typing ignores.
            return plain || shift || ctrl;
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            if (!(plain || shift))
                return false;
            m_control.typeText("\t");
            return true;
        case Qt::Key_X:
        case Qt::Key_C:
        case Qt::Key_V:
            if (!ctrl)
                break;
            if (e.key() == Qt::Key_X)
                m_control.cut();
            else if (e.key() == Qt::Key_C)
                m_control.copy();
            else
                m_control.paste();
            return true;
        default:
            break;
        }
        if (!isTextKey(e))
            return false;
        m_control.typeCharacters(e.text());
        return true;
    }

    // Ctrl+Up and Ctrl+Down go to the start of the previous or next paragraph
    // (a line here) as in the classic edit control, where the widget would
    // only scroll; with Shift they extend the selection. False for other keys.
    bool paragraphKey(const QKeyEvent& e) {
        const Qt::KeyboardModifiers mods =
            e.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
        const bool extend = mods == (Qt::ControlModifier | Qt::ShiftModifier);
        if (!(mods == Qt::ControlModifier || extend) ||
            (e.key() != Qt::Key_Up && e.key() != Qt::Key_Down))
            return false;
        const long caret = SendScintilla(Sci::SCI_GETCURRENTPOS);
        const long line =
            SendScintilla(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(caret));
        const long lineStart =
            SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
        long target = lineStart;
        if (e.key() == Qt::Key_Down)
            target =
                line + 1 < SendScintilla(Sci::SCI_GETLINECOUNT)
                    ? SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line + 1))
                    : SendScintilla(Sci::SCI_GETLENGTH);
        else if (caret == lineStart && line > 0)
            target = SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line - 1));
        if (extend)
            SendScintilla(Sci::SCI_SETSEL,
                          static_cast<unsigned long>(SendScintilla(Sci::SCI_GETANCHOR)), target);
        else
            SendScintilla(Sci::SCI_GOTOPOS, static_cast<unsigned long>(target));
        SendScintilla(Sci::SCI_CHOOSECARETX);
        return true;
    }

    static void acceptText(QDropEvent* e) {
        if (e->mimeData()->hasText())
            e->acceptProposedAction();
        else
            e->ignore();
    }

    // The composition stays out of the text until it is committed; it is shown
    // beside the caret instead.
    void showPreedit(const QString& text) {
        if (text.isEmpty()) {
            m_preedit->hide();
            return;
        }
        const long caret = SendScintilla(Sci::SCI_GETCURRENTPOS);
        const int x = static_cast<int>(SendScintilla(Sci::SCI_POINTXFROMPOSITION, 0UL, caret));
        const int y = static_cast<int>(SendScintilla(Sci::SCI_POINTYFROMPOSITION, 0UL, caret));
        m_preedit->setText(text);
        m_preedit->adjustSize();
        m_preedit->move(x, y);
        m_preedit->show();
        m_preedit->raise();
    }

    ScintillaTextControl& m_control;
    QLabel* m_preedit;
};

ScintillaTextControl::ScintillaTextControl(QWidget* parent) : m_widget(new Widget(*this, parent)) {
    QsciScintilla& w = *m_widget;
    w.SendScintilla(Sci::SCI_SETCODEPAGE, static_cast<unsigned long>(Sci::SC_CP_UTF8));
    w.SendScintilla(Sci::SCI_SETEOLMODE, static_cast<unsigned long>(Sci::SC_EOL_CRLF));
    // The editor keeps its own history.
    w.SendScintilla(Sci::SCI_SETUNDOCOLLECTION, 0UL);
    w.SendScintilla(Sci::SCI_EMPTYUNDOBUFFER);
    w.SendScintilla(Sci::SCI_SETWRAPMODE, static_cast<unsigned long>(Sci::SC_WRAP_NONE));
    w.SendScintilla(Sci::SCI_SETTABWIDTH, 8UL);
    w.SendScintilla(Sci::SCI_SETLAYOUTCACHE, static_cast<unsigned long>(Sci::SC_CACHE_PAGE));
    // The horizontal scroll range follows the widest line shown so far.
    w.SendScintilla(Sci::SCI_SETSCROLLWIDTH, 1UL);
    w.SendScintilla(Sci::SCI_SETSCROLLWIDTHTRACKING, 1UL);
    for (unsigned long margin = 0; margin < 5; ++margin)
        w.SendScintilla(Sci::SCI_SETMARGINWIDTHN, margin, 0L);
    w.SendScintilla(Sci::SCI_SETMARGINLEFT, 0UL, 4L);
    // No modification notifications: this class knows every change already, and
    // QScintilla answers each one with a character count from the start of the
    // text (for accessibility), which made a keystroke in 1 MB cost milliseconds.
    w.SendScintilla(Sci::SCI_SETMODEVENTMASK, 0UL);
    w.SendScintilla(Sci::SCI_SETREADONLY, 1UL);
    w.setAttribute(Qt::WA_InputMethodEnabled);
    // Home and Shift+Home go to the start of the line, as in the classic edit
    // control, not to its first non-blank (the widget's default). The first
    // binding goes before the second takes the key.
    QsciCommandSet& keys = *w.standardCommands();
    keys.find(QsciCommand::VCHome)->setKey(0);
    keys.find(QsciCommand::VCHomeExtend)->setKey(0);
    keys.find(QsciCommand::Home)->setKey(Qt::Key_Home);
    keys.find(QsciCommand::HomeExtend)
        ->setKey(QKeyCombination(Qt::ShiftModifier, Qt::Key_Home).toCombined());

    // The widget reports selection moves from inside its own processing; they
    // are read once that processing is over.
    QObject::connect(
        &w, &QsciScintillaBase::QSCN_SELCHANGED, &w, [this](bool) { syncSelectionFromWidget(); },
        Qt::QueuedConnection);
    QObject::connect(
        &w, &QsciScintillaBase::SCN_UPDATEUI, &w, [this](int) { syncSelectionFromWidget(); },
        Qt::QueuedConnection);
    QObject::connect(&w, &QsciScintillaBase::SCN_MODIFYATTEMPTRO, &w, [] {
        qWarning("editor widget: an edit bypassed the editing semantics and was refused");
    });

    setDefaultCharFormat(m_text.defaultCharFormat());
    setClipboard(&m_clipboard);
}

ScintillaTextControl::~ScintillaTextControl() {
    delete m_widget.data();
}

QsciScintilla& ScintillaTextControl::widget() const {
    return *m_widget;
}

int ScintillaTextControl::firstVisibleLine() const {
    // The widget counts shown rows, which include the messages shown under lines.
    const long shownRow = widget().SendScintilla(Sci::SCI_GETFIRSTVISIBLELINE);
    return static_cast<int>(
        widget().SendScintilla(Sci::SCI_DOCLINEFROMVISIBLE, static_cast<unsigned long>(shownRow)));
}

void ScintillaTextControl::hideSelection(bool hide) {
    widget().SendScintilla(Sci::SCI_HIDESELECTION, hide ? 1UL : 0UL);
}

void ScintillaTextControl::lockUpdates(bool locked) {
    if (locked) {
        if (m_lockDepth++ == 0)
            widget().viewport()->setUpdatesEnabled(false);
        return;
    }
    if (m_lockDepth == 0 || --m_lockDepth > 0)
        return;
    // The selection moves many times while locked; the widget sees only the last.
    if (m_selectionPending)
        applySelectionToWidget();
    widget().viewport()->setUpdatesEnabled(true);
}

QString ScintillaTextControl::displayFamily(const std::string& face) {
    const QString family = QString::fromStdString(face);
    if (!family.isEmpty() && QFontDatabase::hasFamily(family))
        return family;
    return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
}

void ScintillaTextControl::applyFont(int number) {
    const CharFormat& base = m_text.defaultCharFormat();
    const QByteArray family = displayFamily(base.face).toUtf8();
    const long hundredths = base.heightTwips > 0 ? base.heightTwips * 5L : 1000L;
    widget().SendScintilla(Sci::SCI_STYLESETFONT, static_cast<uintptr_t>(number),
                           family.constData());
    widget().SendScintilla(Sci::SCI_STYLESETSIZEFRACTIONAL, static_cast<unsigned long>(number),
                           hundredths);
}

void ScintillaTextControl::setDefaultCharFormat(const CharFormat& format) {
    m_text.setDefaultCharFormat(format);
    // The face and size of the default format are those of every style.
    applyFont(Sci::STYLE_DEFAULT);
    for (std::size_t i = 0; i < m_styles.size(); ++i)
        applyFont(i < 32 ? static_cast<int>(i) : static_cast<int>(i) + 8);
}

int ScintillaTextControl::styleNumber(CharStyle style) {
    style.effects &= CFE_BOLD | CFE_ITALIC; // protection does not show
    if (m_lastStyleNumber >= 0 && style == m_lastStyle)
        return m_lastStyleNumber;
    const auto found = std::find(m_styles.begin(), m_styles.end(), style);
    std::size_t index = static_cast<std::size_t>(found - m_styles.begin());
    if (found == m_styles.end()) {
        // Numbers 32 to 39 are the widget's own styles.
        constexpr std::size_t kUsable = Sci::STYLE_MAX + 1 - 8;
        if (m_styles.size() == kUsable)
            return 0; // all taken: show the oldest rather than fail
        m_styles.push_back(style);
        index = m_styles.size() - 1;
        const int number = index < 32 ? static_cast<int>(index) : static_cast<int>(index) + 8;
        const auto n = static_cast<unsigned long>(number);
        widget().SendScintilla(Sci::SCI_STYLESETFORE, n, static_cast<long>(style.colour));
        widget().SendScintilla(Sci::SCI_STYLESETBACK, n, static_cast<long>(0xFFFFFF));
        widget().SendScintilla(Sci::SCI_STYLESETBOLD, n, (style.effects & CFE_BOLD) ? 1L : 0L);
        widget().SendScintilla(Sci::SCI_STYLESETITALIC, n, (style.effects & CFE_ITALIC) ? 1L : 0L);
        applyFont(number);
    }
    m_lastStyle = style;
    m_lastStyleNumber = index < 32 ? static_cast<int>(index) : static_cast<int>(index) + 8;
    return m_lastStyleNumber;
}

long ScintillaTextControl::widgetLineStart(int line) const {
    if (line >= lineCount())
        return widget().SendScintilla(Sci::SCI_GETLENGTH);
    return widget().SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
}

ScintillaTextControl::LineSpan ScintillaTextControl::span(int line) const {
    LineSpan s;
    s.gbkStart = m_text.lineIndex(line);
    s.gbkEnd = line + 1 < lineCount() ? m_text.lineIndex(line + 1) : textLength();
    s.utfStart = widgetLineStart(line);
    s.utfEnd = widgetLineStart(line + 1);
    return s;
}

long ScintillaTextControl::toWidgetPos(Pos pos) const {
    pos = std::clamp<Pos>(pos, 0, textLength());
    const LineSpan s = span(lineFromChar(pos));
    if (s.sameWidth())
        return s.utfStart + (pos - s.gbkStart);
    // Up to one byte past pos, so that a character starting before pos is whole.
    const std::string bytes = m_text.textRange(s.gbkStart, std::min(pos + 1, s.gbkEnd));
    const auto target = static_cast<std::size_t>(pos - s.gbkStart);
    std::string_view rest(bytes);
    std::size_t offset = 0;
    long widgetOffset = 0;
    while (offset < target) {
        const GbkChar c = decodeGbkChar(rest);
        if (offset + c.length > target)
            break; // pos is inside this character
        widgetOffset += utf8Width(c.codePoint);
        offset += c.length;
        rest.remove_prefix(c.length);
    }
    return s.utfStart + widgetOffset;
}

Pos ScintillaTextControl::fromWidgetPos(long widgetPos) const {
    const long length = widget().SendScintilla(Sci::SCI_GETLENGTH);
    widgetPos = std::clamp<long>(widgetPos, 0, length);
    const int line = static_cast<int>(
        widget().SendScintilla(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(widgetPos)));
    const LineSpan s = span(line);
    if (s.sameWidth())
        return s.gbkStart + (widgetPos - s.utfStart);
    const std::string bytes = m_text.textRange(s.gbkStart, s.gbkEnd);
    std::string_view rest(bytes);
    const long target = widgetPos - s.utfStart;
    long widgetOffset = 0;
    Pos offset = 0;
    while (widgetOffset < target && !rest.empty()) {
        const GbkChar c = decodeGbkChar(rest);
        widgetOffset += utf8Width(c.codePoint);
        if (widgetOffset > target)
            break;
        offset += static_cast<Pos>(c.length);
        rest.remove_prefix(c.length);
    }
    return s.gbkStart + offset;
}

void ScintillaTextControl::storageReplace(Pos start, Pos end, std::string_view bytes) {
    // The touched lines are converted again as a whole: an edit can pair a
    // byte with its neighbour differently, but never across a line break.
    const int firstLine = lineFromChar(start);
    const int lastLine = lineFromChar(end);
    const Pos regionStart = m_text.lineIndex(firstLine);
    const Pos regionEndOld =
        lastLine + 1 < lineCount() ? m_text.lineIndex(lastLine + 1) : textLength();
    const long widgetStart = widgetLineStart(firstLine);
    const long widgetEnd = widgetLineStart(lastLine + 1);

    m_text.setSelection(start, end);
    m_text.replaceSelection(bytes);

    const Pos regionEndNew = regionEndOld + static_cast<Pos>(bytes.size()) - (end - start);
    const std::string converted = gbkToUtf8(m_text.textRange(regionStart, regionEndNew));
    std::string shown(static_cast<std::size_t>(widgetEnd - widgetStart) + 1, '\0');
    widget().SendScintilla(Sci::SCI_GETTEXTRANGE, widgetStart, widgetEnd, shown.data());
    shown.resize(shown.size() - 1);
    // Only the bytes that differ go to the widget: replacing whole lines would
    // make it remove and insert lines, whose bookkeeping is per line of the text.
    const Change differing = differingPart(shown, converted);
    if (differing.removed > 0 || !differing.inserted.empty()) {
        WriteAccess access(*this);
        QsciScintilla& w = widget();
        const long at = widgetStart + differing.offset;
        w.SendScintilla(Sci::SCI_SETTARGETRANGE, static_cast<unsigned long>(at),
                        at + differing.removed);
        w.SendScintilla(Sci::SCI_REPLACETARGET, static_cast<uintptr_t>(differing.inserted.size()),
                        differing.inserted.data());
    }
    // The replacement may have moved the widget's caret; while locked the
    // selection is applied again at the unlock, otherwise the caller sets it now.
    if (m_lockDepth > 0)
        m_selectionPending = true;
    projectStyles(regionStart, regionEndNew);
}

void ScintillaTextControl::storageSetFormat(Pos start, Pos end, const CharFormat& format) {
    m_text.setCharFormat(start, end, format);
    projectStyles(start, end);
}

// Gives the widget's characters in [from, to) the styles of the copy's bytes;
// a character takes the style of its first byte.
void ScintillaTextControl::projectStyles(Pos from, Pos to) {
    if (from >= to)
        return;
    QsciScintilla& w = widget();
    int runStyle = -1;
    long runLength = 0;
    const auto flush = [&] {
        if (runLength > 0)
            w.SendScintilla(Sci::SCI_SETSTYLING, static_cast<unsigned long>(runLength),
                            static_cast<long>(runStyle));
        runLength = 0;
    };
    const auto add = [&](int style, long widgetLength) {
        if (style != runStyle) {
            flush();
            runStyle = style;
        }
        runLength += widgetLength;
    };
    const int last = lineFromChar(to - 1);
    for (int line = lineFromChar(from); line <= last; ++line) {
        const LineSpan s = span(line);
        const Pos a = std::max(from, s.gbkStart);
        const Pos b = std::min(to, s.gbkEnd);
        if (a >= b)
            continue;
        if (s.sameWidth()) {
            w.SendScintilla(Sci::SCI_STARTSTYLING,
                            static_cast<unsigned long>(s.utfStart + (a - s.gbkStart)), 0L);
            for (Pos p = a; p < b; ++p)
                add(styleNumber(m_text.styleAt(p)), 1);
            flush();
            continue;
        }
        const std::string bytes = m_text.textRange(s.gbkStart, s.gbkEnd);
        std::string_view rest(bytes);
        Pos offset = 0;
        long widgetOffset = 0;
        bool started = false;
        while (!rest.empty() && s.gbkStart + offset < b) {
            const GbkChar c = decodeGbkChar(rest);
            const Pos charStart = s.gbkStart + offset;
            const long width = utf8Width(c.codePoint);
            if (charStart + static_cast<Pos>(c.length) > a) {
                if (!started) {
                    w.SendScintilla(Sci::SCI_STARTSTYLING,
                                    static_cast<unsigned long>(s.utfStart + widgetOffset), 0L);
                    started = true;
                }
                add(styleNumber(m_text.styleAt(charStart)), width);
            }
            offset += static_cast<Pos>(c.length);
            widgetOffset += width;
            rest.remove_prefix(c.length);
        }
        flush();
    }
}

void ScintillaTextControl::storageSetSelection(Pos start, Pos end) {
    m_selection = {start, end};
    if (m_lockDepth > 0) {
        m_selectionPending = true;
        return;
    }
    applySelectionToWidget();
}

void ScintillaTextControl::applySelectionToWidget() {
    m_selectionPending = false;
    const bool wasApplying = m_applying;
    m_applying = true;
    QsciScintilla& w = widget();
    w.SendScintilla(Sci::SCI_SETSEL, static_cast<unsigned long>(toWidgetPos(m_selection.cpMin)),
                    toWidgetPos(m_selection.cpMax));
    // Up, Down and the Page keys keep the column the caret is in now, as
    // after a caret key: typing and jumps move it too.
    w.SendScintilla(Sci::SCI_CHOOSECARETX);
    m_widgetAnchor = w.SendScintilla(Sci::SCI_GETANCHOR);
    m_widgetCaret = w.SendScintilla(Sci::SCI_GETCURRENTPOS);
    m_applying = wasApplying;
}

void ScintillaTextControl::syncSelectionFromWidget() {
    if (m_applying || m_lockDepth > 0 || m_widget.isNull())
        return;
    const long anchor = widget().SendScintilla(Sci::SCI_GETANCHOR);
    const long caret = widget().SendScintilla(Sci::SCI_GETCURRENTPOS);
    if (anchor == m_widgetAnchor && caret == m_widgetCaret)
        return;
    m_widgetAnchor = anchor;
    m_widgetCaret = caret;
    const Pos a = fromWidgetPos(anchor);
    const Pos c = fromWidgetPos(caret);
    const CharRange moved{std::min(a, c), std::max(a, c)};
    if (moved == m_selection)
        return;
    m_selection = moved;
    notifySelectionChanged();
}

void ScintillaTextControl::typeCharacters(const QString& text) {
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype width = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const std::string bytes = utf8ToGbk(text.mid(i, width).toStdString());
        i += width;
        typeText(bytes);
    }
}

void ScintillaTextControl::insertDropped(Pos at, std::string_view bytes) {
    const std::string text = toCrLf(bytes);
    if (text.empty())
        return;
    at = std::clamp<Pos>(at, 0, textLength());
    change({InputKind::Paste, 0, text, {at, at}}, true);
}

std::string ScintillaTextControl::widgetText() const {
    const long length = widget().SendScintilla(Sci::SCI_GETLENGTH);
    std::string out(static_cast<std::size_t>(length) + 1, '\0');
    widget().SendScintilla(Sci::SCI_GETTEXTRANGE, 0L, length, out.data());
    out.resize(static_cast<std::size_t>(length));
    return out;
}

CharStyle ScintillaTextControl::widgetStyleAt(Pos pos) const {
    const auto number = static_cast<int>(
        widget().SendScintilla(Sci::SCI_GETSTYLEAT, static_cast<unsigned long>(toWidgetPos(pos))));
    const int index = number < 32 ? number : number - 8;
    if (index < 0 || index >= static_cast<int>(m_styles.size()))
        return {};
    return m_styles[static_cast<std::size_t>(index)];
}

} // namespace velkor
