// The options sheet window: pages created up front and sized to the largest,
// everything placed by the sheet's layout arithmetic, the banner repainted
// from its off-screen picture, recoloured every 50 ms while the sheet is open.
#include "options/widgets/options_sheet.h"

#include "options/sheet_layout.h"
#include "settings/app_settings.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QHeaderView>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>

namespace velkor {

namespace {

QColor toQColor(ColourRef colour) {
    return QColor(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
}

QFont bannerFont(int pixelSize) {
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPixelSize(pixelSize);
    return font;
}

} // namespace

CBannerWidget::CBannerWidget(QWidget* parent) : QWidget(parent) {
    setObjectName("banner");
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CBannerWidget::setTexts(const QString& title, const QString& description) {
    m_title = title;
    m_description = description;
    render();
}

void CBannerWidget::setGradient(ColourRef start, ColourRef end) {
    m_start = start;
    m_end = end;
    render();
}

void CBannerWidget::render() {
    if (width() <= 0 || height() <= 0)
        return;
    m_composed = QPixmap(size());
    QPainter painter(&m_composed);
    const std::vector<ColourRef> columns = GradientColumns(m_start, m_end, width());
    for (int x = 0; x < width(); ++x)
        painter.fillRect(x, 0, 1, height(), toQColor(columns[std::size_t(x)]));
    painter.setPen(QColor(0xFF, 0xFF, 0xFF));
    painter.drawLine(0, 0, width() - 1, 0);
    painter.drawLine(0, 0, 0, height() - 1);
    painter.setPen(QColor(0x40, 0x40, 0x40));
    painter.drawLine(0, height() - 1, width() - 1, height() - 1);
    painter.drawLine(width() - 1, 0, width() - 1, height() - 1);

    painter.setPen(Qt::black);
    const QFont titleFont = bannerFont(22);
    const QFontMetrics titleMetrics(titleFont);
    painter.setFont(titleFont);
    painter.drawText(4, height() - 4 - titleMetrics.descent(), m_title);
    const QFont descriptionFont = bannerFont(12);
    const QFontMetrics descriptionMetrics(descriptionFont);
    painter.setFont(descriptionFont);
    painter.drawText(width() - descriptionMetrics.horizontalAdvance(m_description) - 4,
                     height() - 4 - descriptionMetrics.descent(), m_description);
    update();
}

void CBannerWidget::paintEvent(QPaintEvent*) {
    if (m_composed.size() != size())
        render();
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_composed);
}

COptionsSheet::COptionsSheet(QWidget* parent) : QDialog(parent) {
    setObjectName("OptionsSheet");
    setWindowTitle(QString::fromUtf8(kOptionsSheetCaption));
    // A caption without a close box: the sheet ends only by OK or Cancel.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    // Creation order is the Tab order: tree, the shown page, then OK and
    // Cancel, which SetupFrame creates after the last page was added.
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName("pageTree");
    m_tree->header()->hide();
    m_tree->setRootIsDecorated(true);
    m_banner = new CBannerWidget(this);
    m_pageArea = new QStackedWidget(this);

    m_animator = new QTimer(this);
    m_animator->setInterval(kBannerTickMilliseconds);
    connect(m_animator, &QTimer::timeout, this, [this] {
        const auto [start, end] =
            AnimatedGradient(BannerPhase(std::uint64_t(QDateTime::currentMSecsSinceEpoch())));
        m_banner->setGradient(start, end);
    });
    connect(m_tree, &QTreeWidget::currentItemChanged, this, &COptionsSheet::onSelectionChanged);
}

void COptionsSheet::AddPage(const char* title, int structureCode, const char* description,
                            COptionsPage* page) {
    const int index = m_model.AddPage(title, structureCode, description, page != nullptr);
    m_pageWidgets.push_back(page);
    if (page) {
        page->setParent(m_pageArea);
        m_pageArea->addWidget(page);
        page->bind(m_model.members(index));
    }
}

void COptionsSheet::SetupFrame() {
    m_ok = new QPushButton(QStringLiteral("确定"), this);
    m_ok->setObjectName("okButton");
    m_cancel = new QPushButton(QStringLiteral("取消"), this);
    m_cancel->setObjectName("cancelButton");
    // Enter gives the page's default command, OK, wherever the focus is.
    m_ok->setAutoDefault(false);
    m_cancel->setAutoDefault(false);
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &COptionsSheet::onOk);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    const std::vector<int> parents = m_model.TreeParents();
    for (std::size_t i = 0; i < m_model.pages().size(); ++i) {
        const QString title = QString::fromStdString(m_model.pages()[i].title);
        QTreeWidgetItem* item =
            parents[i] < 0
                ? new QTreeWidgetItem(m_tree, QStringList{title})
                : new QTreeWidgetItem(m_items[std::size_t(parents[i])], QStringList{title});
        item->setData(0, Qt::UserRole, int(i));
        m_items.push_back(item);
    }

    QSize largest(0, 0);
    for (COptionsPage* page : m_pageWidgets)
        if (page)
            largest = largest.expandedTo(page->sizeHint().expandedTo(page->minimumSizeHint()));
    // The tree is 100 pixels wide unless a title needs more in this font.
    int textWidth = 0;
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        int depth = 1;
        for (int parent = parents[i]; parent >= 0; parent = parents[std::size_t(parent)])
            ++depth;
        textWidth =
            std::max(textWidth, m_tree->fontMetrics().horizontalAdvance(m_items[i]->text(0)) +
                                    depth * m_tree->indentation());
    }
    const int treeWidth = std::max(kSheetTreeWidth, textWidth + 2 * m_tree->frameWidth() + 8);
    m_tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const SheetGeometry geometry =
        ComputeSheetGeometry(largest.width(), largest.height(), treeWidth);
    const auto place = [](QWidget* widget, const Rect& rect) {
        widget->setGeometry(rect.x, rect.y, rect.width, rect.height);
    };
    place(m_tree, geometry.tree);
    place(m_banner, geometry.banner);
    place(m_pageArea, geometry.pageArea);
    place(m_ok, geometry.okButton);
    place(m_cancel, geometry.cancelButton);
    setFixedSize(geometry.clientWidth, geometry.clientHeight);
    m_banner->setGradient(0x808080, 0xC0C0C0);

    if (const std::optional<int> first = m_model.FirstPage()) {
        m_tree->setCurrentItem(m_items[std::size_t(*first)]);
        m_items[std::size_t(*first)]->setExpanded(true);
    }
    m_tree->setFocus();
    m_animator->start();
}

COptionsPage* COptionsSheet::currentPage() const {
    const std::optional<int> current = m_model.current();
    return current ? m_pageWidgets[std::size_t(*current)] : nullptr;
}

void COptionsSheet::onSelectionChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous) {
    if (!current)
        return;
    const int index = current->data(0, Qt::UserRole).toInt();
    if (!m_model.pages()[std::size_t(index)].hasPage)
        return; // the selection moves; the shown page and the banner stay
    if (COptionsPage* shown = currentPage(); shown && !shown->readControls()) {
        // A refused value keeps its page open: the selection goes back.
        const QSignalBlocker blocker(m_tree);
        m_tree->setCurrentItem(previous);
        return;
    }
    showRecord(index);
}

void COptionsSheet::showRecord(int index) {
    setUpdatesEnabled(false);
    m_model.SwitchTo(index);
    const SheetPage& record = m_model.pages()[std::size_t(index)];
    m_banner->setTexts(QString::fromStdString(record.title),
                       QString::fromStdString(record.description));
    COptionsPage* page = m_pageWidgets[std::size_t(index)];
    page->showMembers();
    m_pageArea->setCurrentWidget(page);
    setUpdatesEnabled(true);
}

void COptionsSheet::onOk() {
    if (COptionsPage* shown = currentPage(); shown && !shown->readControls())
        return;
    m_model.TakeOutCurrent();
    m_animator->stop();
    accept();
}

void COptionsSheet::closeEvent(QCloseEvent* event) {
    // Alt+F4 and the window manager's close do nothing.
    event->ignore();
}

bool COptionsSheet::focusNextPrevChild(bool next) {
    // Shift+Tab from the tree enters the shown page at its last tab stop.
    COptionsPage* page = currentPage();
    if (!next && page && m_tree->hasFocus()) {
        QWidget* last = nullptr;
        for (QWidget* widget = page->nextInFocusChain(); widget != page;
             widget = widget->nextInFocusChain()) {
            if (!page->isAncestorOf(widget))
                break;
            if ((widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled() &&
                widget->isVisibleTo(page))
                last = widget;
        }
        if (last) {
            last->setFocus(Qt::BacktabFocusReason);
            return true;
        }
    }
    return QDialog::focusNextPrevChild(next);
}

bool RunOptionsSheet(
    QWidget* parent, MainFrameSettings& frame,
    const std::function<void(const AppSettings&, bool caseChanged)>& settingsStored,
    OptionsWindows windows) {
    COptionsSheet sheet(parent);
    sheet.workSettings() = frame.m_settings;
    sheet.AddPage(kEditorPageTitle, 0, "与编辑器相关的选项设置",
                  new CEditorOptionsPage(&sheet, windows));
    sheet.AddPage(kIndentPageTitle, 1, "与自动缩进相关的选项设置", new CIndentOptionsPage(&sheet));
    sheet.AddPage(kCasePageTitle, 2, "与语法识别相关的选项设置", new CCaseOptionsPage(&sheet));
    sheet.AddPage(kWizardPageTitle, 1, "修改汇编生成向导的缺省值", new CWizardOptionsPage(&sheet));
    sheet.SetupFrame();
    if (sheet.exec() != QDialog::Accepted)
        return false;
    frame.m_settings = sheet.workSettings();
    const bool caseChanged = frame.SaveSettings();
    if (settingsStored)
        settingsStored(frame.m_settings, caseChanged);
    return true;
}

} // namespace velkor
