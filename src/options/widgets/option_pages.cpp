// The four option pages. Controls show the members; the members change only
// when the sheet asks a page to read its controls, or through the page's own
// buttons and sliders, which then show all members again.
#include "options/widgets/option_pages.h"
#include "base/qt_text.h"

#include "base/widgets/folder_picker.h"
#include "options/options_model.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

namespace velkor {

namespace {

constexpr const char* kFolderPrompt = "请选择文件的目录";

QRadioButton* radio(const char* text, const QString& name, QWidget* parent, QButtonGroup* group,
                    int id) {
    auto* button = new QRadioButton(QString::fromUtf8(text), parent);
    button->setObjectName(name);
    group->addButton(button, id);
    return button;
}

// A radio pair shows -1 (or any value but 0 and 1) as no selection.
void showChoice(QButtonGroup* group, int value) {
    if (QAbstractButton* button = group->button(value)) {
        button->setChecked(true);
        return;
    }
    group->setExclusive(false);
    for (QAbstractButton* button : group->buttons())
        button->setChecked(false);
    group->setExclusive(true);
}

// The picture at the top of the indentation page: three columns of a line.
QPixmap indentPicture() {
    QPixmap pixmap(300, 44);
    pixmap.fill(QColor(250, 250, 240));
    QPainter painter(&pixmap);
    painter.setPen(QColor(150, 150, 150));
    painter.drawRect(pixmap.rect().adjusted(0, 0, -1, -1));
    QFont mono("DejaVu Sans Mono");
    mono.setPixelSize(12);
    painter.setFont(mono);
    const int columns[] = {8, 92, 162};
    const char* words[][3] = {{"START:", "MOV", "AX,DATA_SEG"}, {"", "INT", "21H"}};
    for (int line = 0; line < 2; ++line) {
        for (int column = 0; column < 3; ++column) {
            painter.setPen(column == 1 ? QColor(30, 60, 180) : QColor(30, 30, 30));
            painter.drawText(columns[column], 17 + line * 16,
                             QString::fromLatin1(words[line][column]));
        }
    }
    painter.setPen(QPen(QColor(200, 80, 60), 1, Qt::DashLine));
    painter.drawLine(columns[1] - 4, 2, columns[1] - 4, 41);
    painter.drawLine(columns[2] - 4, 2, columns[2] - 4, 41);
    return pixmap;
}

} // namespace

CEditorOptionsPage::CEditorOptionsPage(QWidget* parent, OptionsWindows windows)
    : COptionsPage(parent), m_windows(std::move(windows)) {
    setObjectName("editorPage");
    if (!m_windows.chooseFolder) {
        m_windows.chooseFolder = [](QWidget* owner, const std::string& prompt,
                                    const std::string& start) -> std::optional<std::string> {
            CFolderPicker picker(owner, qs(prompt));
            picker.SetStartFolder(qs(start));
            if (!picker.Browse())
                return std::nullopt;
            return picker.GetFolder().toStdString();
        };
    }
    if (!m_windows.refuseValue) {
        m_windows.refuseValue = [](QWidget* owner, const std::string& message) {
            QMessageBox::warning(owner, QStringLiteral("Velkor"), qs(message));
        };
    }
    m_hideBars = new QCheckBox(QStringLiteral("全屏编辑时隐藏Workspace和Output窗口"), this);
    m_hideBars->setObjectName("hideBarsBox");
    m_workingPath = new QLineEdit(this);
    m_workingPath->setObjectName("workingPathEdit");
    auto* browse = new QPushButton(QStringLiteral("..."), this);
    browse->setObjectName("browseButton");
    browse->setAutoDefault(false);
    browse->setFixedWidth(32);
    m_undoLimit = new QButtonGroup(this);
    auto* unlimited = radio("无限次Undo操作", "unlimitedUndoRadio", this, m_undoLimit, 0);
    auto* limited = radio("Undo操作的次数:", "limitedUndoRadio", this, m_undoLimit, 1);
    m_undoSteps = new QLineEdit(this);
    m_undoSteps->setObjectName("undoStepsEdit");
    m_undoSteps->setMaximumWidth(110);
    m_runTarget = new QButtonGroup(this);
    auto* inMachine = radio("Velkor内置的DOS环境（程序的屏幕显示在Velkor的窗口中）",
                            "runInMachineRadio", this, m_runTarget, kRunInMachine);
    auto* inDosBox = radio("DOSBox", "runInDosBoxRadio", this, m_runTarget, kRunInDosBox);

    auto* grid = new QGridLayout(this);
    grid->addWidget(m_hideBars, 0, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("请您选择系统工作目录:"), this), 1, 0, 1, 3);
    grid->addWidget(m_workingPath, 2, 0, 1, 2);
    grid->addWidget(browse, 2, 2);
    grid->addWidget(unlimited, 3, 0, 1, 3);
    grid->addWidget(limited, 4, 0);
    grid->addWidget(m_undoSteps, 4, 1, Qt::AlignLeft);
    grid->addWidget(new QLabel(QStringLiteral("运行程序(Ctrl+E)时使用:"), this), 5, 0, 1, 3);
    grid->addWidget(inMachine, 6, 0, 1, 3);
    grid->addWidget(inDosBox, 7, 0, 1, 3);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(8, 1);

    connect(browse, &QPushButton::clicked, this, &CEditorOptionsPage::onBrowse);
    connect(m_undoLimit, &QButtonGroup::idClicked, this,
            [this](int id) { m_undoSteps->setEnabled(id == 1); });
}

void CEditorOptionsPage::showMembers() {
    m_hideBars->setChecked(m_members->m_bHideAll != 0);
    m_workingPath->setText(qs(m_members->m_strWorkingPath));
    showChoice(m_undoLimit, m_members->m_bUndoLimit);
    m_undoSteps->setText(QString::number(static_cast<unsigned>(m_members->m_nUndoNum)));
    m_undoSteps->setEnabled(m_members->m_bUndoLimit == 1);
    showChoice(m_runTarget, m_members->m_nRunTarget);
}

bool CEditorOptionsPage::readControls() {
    // The count is checked first, so a refused count changes no member.
    const UndoCountCheck undo = CheckUndoCount(m_undoSteps->text().toStdString());
    if (!undo.value) {
        m_windows.refuseValue(this, undo.message);
        m_undoSteps->setFocus();
        m_undoSteps->selectAll();
        return false;
    }
    m_members->m_bHideAll = m_hideBars->isChecked() ? 1 : 0;
    m_members->m_strWorkingPath = m_workingPath->text().toStdString();
    m_members->m_bUndoLimit = m_undoLimit->checkedId();
    m_members->m_nUndoNum = static_cast<int>(*undo.value);
    if (m_runTarget->checkedId() >= 0)
        m_members->m_nRunTarget = m_runTarget->checkedId();
    return true;
}

void CEditorOptionsPage::onBrowse() {
    const std::optional<std::string> chosen =
        m_windows.chooseFolder(this, kFolderPrompt, m_members->m_strWorkingPath);
    if (chosen && !chosen->empty())
        m_members->m_strWorkingPath = withTrailingSeparator(*chosen);
    // The page shows its members again, chosen or cancelled: entries made in
    // other controls since the page last read them go back to the members.
    showMembers();
}

CIndentOptionsPage::CIndentOptionsPage(QWidget* parent) : COptionsPage(parent) {
    setObjectName("indentPage");
    auto* picture = new QLabel(this);
    picture->setPixmap(indentPicture());
    const auto slider = [this](const char* name) {
        auto* s = new QSlider(Qt::Horizontal, this);
        s->setObjectName(QString::fromUtf8(name));
        s->setRange(0, kMaxColumnWidth);
        s->setTickPosition(QSlider::TicksBelow);
        s->setTickInterval(5);
        connect(s, &QSlider::sliderReleased, this, [this, s] { onReleased(s); });
        return s;
    };
    m_spacingOne = slider("spacingOneSlider");
    m_spacingTwo = slider("spacingTwoSlider");
    m_spacingOneText = new QLabel(this);
    m_spacingOneText->setObjectName("spacingOneText");
    m_spacingOneText->setMinimumWidth(28);
    m_spacingTwoText = new QLabel(this);
    m_spacingTwoText->setObjectName("spacingTwoText");
    m_spacingTwoText->setMinimumWidth(28);
    m_smartBackspace = new QCheckBox(QStringLiteral("启用智能Backspace"), this);
    m_smartBackspace->setObjectName("smartBackspaceBox");
    auto* note = new QLabel(QStringLiteral("注意:启用该功能导致使用Backspace时的轻微闪烁"), this);

    auto* grid = new QGridLayout(this);
    grid->addWidget(picture, 0, 0, 1, 3, Qt::AlignHCenter);
    grid->addWidget(new QLabel(QStringLiteral("间距一"), this), 1, 0);
    grid->addWidget(m_spacingOne, 1, 1);
    grid->addWidget(m_spacingOneText, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("间距二"), this), 2, 0);
    grid->addWidget(m_spacingTwo, 2, 1);
    grid->addWidget(m_spacingTwoText, 2, 2);
    grid->addWidget(m_smartBackspace, 3, 0, 1, 3);
    grid->addWidget(note, 4, 0, 1, 3);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(5, 1);
}

void CIndentOptionsPage::initialise() {
    m_members->m_nAutoSpace1 = ShownSpacing(m_members->m_nAutoSpace1, 14);
    m_members->m_nAutoSpace2 = ShownSpacing(m_members->m_nAutoSpace2, 10);
    showMembers();
}

void CIndentOptionsPage::showMembers() {
    // A stored spacing above 30 puts the slider at its end; the text shows the value.
    m_spacingOne->setValue(m_members->m_nAutoSpace1);
    m_spacingTwo->setValue(m_members->m_nAutoSpace2);
    m_spacingOneText->setText(QString::number(m_members->m_nAutoSpace1));
    m_spacingTwoText->setText(QString::number(m_members->m_nAutoSpace2));
    m_smartBackspace->setChecked(m_members->m_bAutoBack != 0);
}

bool CIndentOptionsPage::readControls() {
    m_members->m_bAutoBack = m_smartBackspace->isChecked() ? 1 : 0;
    return true;
}

void CIndentOptionsPage::onReleased(QSlider* slider) {
    (slider == m_spacingOne ? m_members->m_nAutoSpace1 : m_members->m_nAutoSpace2) =
        slider->value();
    showMembers();
}

CCaseOptionsPage::CCaseOptionsPage(QWidget* parent) : COptionsPage(parent) {
    setObjectName("casePage");
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("请选择自动切换大小写的语法元素及切换方向:"), this),
                    0, 0, 1, 3);
    m_rows[0] = makeRow("自动切换汇编指令为:", "instruction", grid, 1);
    m_rows[1] = makeRow("自动切换伪操作指令为:", "directive", grid, 2);
    m_rows[2] = makeRow("自动切换寄存器符号为:", "register", grid, 3);
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(4, 1);
}

CCaseOptionsPage::Row CCaseOptionsPage::makeRow(const char* label, const char* name,
                                                QGridLayout* grid, int row) {
    Row result;
    const QString base = QString::fromUtf8(name);
    result.box = new QCheckBox(QString::fromUtf8(label), this);
    result.box->setObjectName(base + "Box");
    result.direction = new QButtonGroup(this);
    grid->addWidget(result.box, row, 0);
    grid->addWidget(radio("大写", base + "UpperRadio", this, result.direction, 0), row, 1);
    grid->addWidget(radio("小写", base + "LowerRadio", this, result.direction, 1), row, 2);
    connect(result.box, &QCheckBox::toggled, this, [this, row] { enableRow(m_rows[row - 1]); });
    return result;
}

void CCaseOptionsPage::enableRow(const Row& row) {
    for (QAbstractButton* button : row.direction->buttons())
        button->setEnabled(row.box->isChecked());
}

void CCaseOptionsPage::showMembers() {
    const int checks[] = {m_members->m_bCaseConst, m_members->m_bCaseKeyword,
                          m_members->m_bCaseRegister};
    const int directions[] = {m_members->m_nConstUpper, m_members->m_nKeywordUpper,
                              m_members->m_nRegisterUpper};
    for (int i = 0; i < 3; ++i) {
        m_rows[i].box->setChecked(checks[i] != 0);
        showChoice(m_rows[i].direction, directions[i]);
        enableRow(m_rows[i]);
    }
}

bool CCaseOptionsPage::readControls() {
    int* checks[] = {&m_members->m_bCaseConst, &m_members->m_bCaseKeyword,
                     &m_members->m_bCaseRegister};
    int* directions[] = {&m_members->m_nConstUpper, &m_members->m_nKeywordUpper,
                         &m_members->m_nRegisterUpper};
    for (int i = 0; i < 3; ++i) {
        *checks[i] = m_rows[i].box->isChecked() ? 1 : 0;
        *directions[i] = m_rows[i].direction->checkedId(); // a disabled pair keeps its value
    }
    return true;
}

CWizardOptionsPage::CWizardOptionsPage(QWidget* parent) : COptionsPage(parent) {
    setObjectName("wizardPage");
    m_comments = new QCheckBox(QStringLiteral("VelkorWizard缺省加注释"), this);
    m_comments->setObjectName("commentsBox");
    const auto edit = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromUtf8(name));
        return e;
    };
    m_stack = edit("stackNameEdit");
    m_data = edit("dataNameEdit");
    m_code = edit("codeNameEdit");
    auto* grid = new QGridLayout(this);
    grid->addWidget(m_comments, 0, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("缺省堆栈段名"), this), 1, 0);
    grid->addWidget(m_stack, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("缺省数据段名"), this), 2, 0);
    grid->addWidget(m_data, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("缺省代码段名"), this), 3, 0);
    grid->addWidget(m_code, 3, 1);
    grid->setRowStretch(4, 1);
}

void CWizardOptionsPage::showMembers() {
    m_comments->setChecked(m_members->m_bAwComment != 0);
    m_stack->setText(qs(m_members->m_strStackSeg));
    m_data->setText(qs(m_members->m_strDataSeg));
    m_code->setText(qs(m_members->m_strCodeSeg));
}

bool CWizardOptionsPage::readControls() {
    m_members->m_bAwComment = m_comments->isChecked() ? 1 : 0;
    m_members->m_strStackSeg = m_stack->text().toStdString();
    m_members->m_strDataSeg = m_data->text().toStdString();
    m_members->m_strCodeSeg = m_code->text().toStdString();
    return true;
}

} // namespace velkor
