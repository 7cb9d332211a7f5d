// The wizard frame, its three pages and the confirmation dialog. The pages
// hold values in their controls; the frame reads them when "完成" is pressed,
// and every decision (buttons, extension, texts, the file step) is the core's.
#include "wizard/widgets/wizard_dialog.h"
#include "base/qt_text.h"

#include "base/widgets/folder_picker.h"
#include "settings/registry_key.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace velkor {

namespace {

// Converts Qt text to UTF-8, the form WizardChoices and the skeleton generator take names in.
std::string ss(const QString& text) {
    return text.toStdString();
}

constexpr const char* kFilePrompt = "请选择文件的目录";

// The picture at the wizard's left: a program listing on a blue ground.
QPixmap wizardPicture() {
    // Drawn on each construction at 112 by 250 pixels: a vertical blue gradient, a light sheet 80
    // by 104 at (16, 40), seven listing lines, then two titles below the sheet.
    QPixmap pixmap(112, 250);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient ground(0, 0, 0, pixmap.height());
    ground.setColorAt(0, QColor(20, 50, 120));
    ground.setColorAt(1, QColor(70, 130, 200));
    painter.fillRect(pixmap.rect(), ground);
    const QRectF sheet(16, 40, 80, 104);
    painter.setPen(QPen(QColor(30, 30, 30), 1));
    painter.setBrush(QColor(250, 250, 240));
    painter.drawRect(sheet);
    QFont mono("DejaVu Sans Mono");
    mono.setPixelSize(9);
    painter.setFont(mono);
    const char* lines[] = {"SEGMENT", " ASSUME",  "START:", " MOV AX",
                           " MOV DS", " INT 21H", "ENDS"};
    int y = 56;
    for (const char* line : lines) {
        // Lines starting with a blank stand for indented instructions and are drawn green; segment
        // words and labels are blue. Each line sits 12 pixels below the last.
        painter.setPen(line[0] == ' ' ? QColor(30, 110, 40) : QColor(30, 60, 180));
        painter.drawText(QPointF(sheet.left() + 6, y), QString::fromLatin1(line));
        y += 12;
    }
    QFont title("DejaVu Sans");
    title.setPixelSize(20);
    title.setBold(true);
    painter.setFont(title);
    painter.setPen(QColor(255, 220, 90));
    painter.drawText(QRectF(0, 160, pixmap.width(), 30), Qt::AlignCenter, "ASM");
    painter.setPen(Qt::white);
    QFont small("WenQuanYi Micro Hei");
    small.setPixelSize(12);
    painter.setFont(small);
    painter.drawText(QRectF(0, 192, pixmap.width(), 20), Qt::AlignCenter,
                     QStringLiteral("程序向导"));
    return pixmap;
}

// A stored string, or its default written back when it is missing.
std::string storedOrDefault(CRegistryKey& key, bool open, const char* name, const char* fallback) {
    std::string value;
    // The stored value wins when the store opened and holds the name.
    if (open && key.GetString(name, value) == ERROR_SUCCESS)
        return value;
    // A missing name is written back only when the store is open, so a later run finds it. If the
    // store failed to open, nothing is written and the fallback is still returned.
    if (open)
        key.SetString(name, fallback);
    return fallback;
}

std::optional<std::string> pickFolder(QWidget* owner, const std::string& prompt,
                                      const std::string& start) {
    // The program's own folder picker. A cancelled browse gives no value, and both callers keep
    // their current folder then.
    CFolderPicker picker(owner, qs(prompt));
    picker.SetStartFolder(qs(start));
    if (!picker.Browse())
        return std::nullopt;
    return ss(picker.GetFolder());
}

} // namespace

// Empty WizardWindows members are filled before any page is built, because makeFilePage may
// already call chooseFolder.
CWizardDlg::CWizardDlg(QWidget* parent, int awComment, WizardWindows windows)
    : QDialog(parent), m_windows(std::move(windows)) {
    if (!m_windows.chooseFolder)
        m_windows.chooseFolder = pickFolder;
    if (!m_windows.confirmNoCodeSegment) {
        m_windows.confirmNoCodeSegment = [](QWidget* owner) {
            return QMessageBox::warning(owner, QString::fromUtf8(kNoCodeSegmentCaption),
                                        QString::fromUtf8(kNoCodeSegmentText),
                                        QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
        };
    }
    if (!m_windows.confirmChoices) {
        m_windows.confirmChoices = [](QWidget* owner, const ConfirmationTexts& texts) {
            // Modal. Closing the window counts as not accepted, just like "再调整一下".
            CWizardConfirmDlg confirm(owner, texts);
            return confirm.exec() == QDialog::Accepted;
        };
    }
    setObjectName("WizardDialog");
    setWindowTitle(QString::fromUtf8(kWizardFrameCaption));

    auto* picture = new QLabel(this);
    picture->setPixmap(wizardPicture());
    picture->setFrameShape(QFrame::Panel);
    picture->setFrameShadow(QFrame::Sunken);
    picture->setAlignment(Qt::AlignTop);

    // Pages are added in a fixed order: file, segments, reserved. The page index is both m_current
    // and the index into kWizardStepCaptions.
    m_pages = new QStackedWidget(this);
    auto* top = new QHBoxLayout;
    top->addWidget(picture, 0, Qt::AlignTop);
    top->addWidget(m_pages, 1);

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);

    m_back = new QPushButton(QStringLiteral("< 上一步"), this);
    m_back->setObjectName("backButton");
    m_next = new QPushButton(QStringLiteral("下一步 >"), this);
    m_next->setObjectName("nextButton");
    m_finish = new QPushButton(QStringLiteral("完成"), this);
    m_finish->setObjectName("finishButton");
    m_finish->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName("cancelButton");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_back);
    buttons->addWidget(m_next);
    buttons->addSpacing(10);
    buttons->addWidget(m_finish);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addWidget(line);
    layout->addLayout(buttons);

    // Page 1 asks for a missing working folder while it is built, before the
    // wizard is shown, as the pages are created with the frame.
    m_pages->addWidget(makeFilePage());
    // This must follow makeFilePage, which creates m_comments. Any non-zero awComment starts the
    // box checked.
    m_comments->setChecked(awComment != 0);
    m_pages->addWidget(makeSegmentPage());
    m_pages->addWidget(makeReservedPage());

    // showPage ignores an index past the last page, so Next there changes nothing.
    connect(m_next, &QPushButton::clicked, this, [this] { showPage(m_current + 1); });
    connect(m_back, &QPushButton::clicked, this, [this] {
        if (m_current > 0)
            showPage(m_current - 1);
    });
    connect(m_finish, &QPushButton::clicked, this, &CWizardDlg::onFinish);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Moves m_current from its initial -1 to 0, which sets the title and the button states. With
    // the name still empty, Next and Finish start disabled.
    showPage(0);
    // The dialog cannot be resized; it takes its layout's size, but at least 520 by 330.
    setFixedSize(sizeHint().expandedTo(QSize(520, 330)));
}

QWidget* CWizardDlg::makeFilePage() {
    auto* page = new QWidget(this);
    page->setObjectName("filePage");

    // The working folder comes from the store. When the store cannot be opened or has no
    // workingpath, the user is asked once, starting at DefaultWorkingFolder.
    CRegistryKey key;
    const bool open = key.Open() == ERROR_SUCCESS;
    std::string display;
    if (!open || key.GetString("workingpath", display) != ERROR_SUCCESS) {
        display = DefaultWorkingFolder();
        const std::optional<std::string> picked =
            m_windows.chooseFolder(this, kWorkingPathPrompt, display);
        // A cancelled or empty choice keeps the default folder. That folder is still stored, so
        // the question does not come back on the next run.
        if (picked && !picked->empty())
            display = withTrailingSeparator(*picked);
        if (open)
            key.SetString("workingpath", display.c_str());
    }
    key.Close();
    // m_folder holds the folder alone. The display adds the typed name to it, and collectChoices
    // uses m_folder as the directory.
    m_folder = display;

    m_displayPath = new QLineEdit(qs(display), page);
    m_displayPath->setObjectName("displayPathEdit");
    m_displayPath->setReadOnly(true);
    auto* browse = new QPushButton(QStringLiteral("..."), page);
    browse->setObjectName("browseButton");
    browse->setFixedWidth(32);
    m_fileName = new QLineEdit(page);
    m_fileName->setObjectName("fileNameEdit");
    m_comments = new QCheckBox(QStringLiteral("请给程序加上简单的注释"), page);
    m_comments->setObjectName("commentsBox");

    auto* grid = new QGridLayout(page);
    grid->addWidget(new QLabel(QStringLiteral("请输入文件名(不需扩展名):"), page), 0, 0, 1, 2);
    grid->addWidget(m_fileName, 1, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("所在目录:"), page), 2, 0, 1, 2);
    grid->addWidget(m_displayPath, 3, 0);
    grid->addWidget(browse, 3, 1);
    grid->addWidget(m_comments, 4, 0, 1, 2);
    grid->setRowStretch(5, 1);

    // textEdited fires only on the user's own edits, so each keystroke refreshes both the display
    // and the button states.
    connect(m_fileName, &QLineEdit::textEdited, this, &CWizardDlg::onFileNameEdited);
    connect(browse, &QPushButton::clicked, this, &CWizardDlg::onBrowse);
    return page;
}

QWidget* CWizardDlg::makeSegmentPage() {
    auto* page = new QWidget(this);
    page->setObjectName("segmentPage");
    // Names stored in an earlier run prefill the edits; any name not yet stored is written with
    // its default.
    CRegistryKey key;
    const bool open = key.Open() == ERROR_SUCCESS;
    const std::string stackName = storedOrDefault(key, open, "stackseg", "STACK_SEG");
    const std::string dataName = storedOrDefault(key, open, "dataseg", "DATA_SEG");
    const std::string codeName = storedOrDefault(key, open, "codeseg", "CODE_SEG");
    key.Close();

    // Every segment starts checked with its name edit enabled. The object names become, for
    // example, "codeBox" and "codeNameEdit".
    const auto row = [&](const char* label, const char* name, const std::string& value,
                         QCheckBox*& box, QLineEdit*& edit) {
        box = new QCheckBox(QString::fromUtf8(label), page);
        box->setObjectName(QString::fromUtf8(name) + "Box");
        box->setChecked(true);
        edit = new QLineEdit(qs(value), page);
        edit->setObjectName(QString::fromUtf8(name) + "NameEdit");
    };
    row("代码段", "code", codeName, m_codeBox, m_codeName);
    row("数据段", "data", dataName, m_dataBox, m_dataName);
    row("堆栈段", "stack", stackName, m_stackBox, m_stackName);

    auto* segments = new QGridLayout;
    segments->addWidget(m_codeBox, 0, 0);
    segments->addWidget(m_codeName, 0, 1);
    segments->addWidget(m_dataBox, 1, 0);
    segments->addWidget(m_dataName, 1, 1);
    segments->addWidget(m_stackBox, 2, 0);
    segments->addWidget(m_stackName, 2, 1);

    // Shown, as in every version so far, but without any effect.
    auto* dosseg = new QCheckBox(QStringLiteral("使用DOSSEG方式 (该部分功能尚未实现)"), page);
    auto* standard = new QRadioButton(QStringLiteral("使用标准方式返回 DOS (INT 21H)"), page);
    standard->setObjectName("intReturnRadio");
    auto* classic = new QRadioButton(QStringLiteral("使用经典方式返回 DOS (RET)"), page);
    classic->setObjectName("retReturnRadio");
    // Ids 0 and 1 are the WizardChoices returnMethod values, which collectChoices reads back
    // through checkedId.
    m_returnMethod = new QButtonGroup(page);
    m_returnMethod->addButton(standard, 0);
    m_returnMethod->addButton(classic, 1);
    standard->setChecked(true);

    auto* layout = new QVBoxLayout(page);
    layout->addLayout(segments);
    layout->addWidget(dosseg);
    layout->addSpacing(6);
    layout->addWidget(standard);
    layout->addWidget(classic);
    layout->addStretch(1);

    // The code box reacts to clicked, which setChecked does not emit, so re-checking it in the
    // handler does not ask again. The data and stack boxes only enable or disable their edits.
    connect(m_codeBox, &QCheckBox::clicked, this, &CWizardDlg::onCodeSegmentClicked);
    connect(m_dataBox, &QCheckBox::toggled, m_dataName, &QLineEdit::setEnabled);
    connect(m_stackBox, &QCheckBox::toggled, m_stackName, &QLineEdit::setEnabled);
    return page;
}

QWidget* CWizardDlg::makeReservedPage() {
    auto* page = new QWidget(this);
    page->setObjectName("reservedPage");
    auto* text = new QLabel(QStringLiteral("这一步留给以后版本的向导功能。\n\n"
                                           "现在请按\"完成\"生成程序框架。"),
                            page);
    text->setWordWrap(true);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(text);
    layout->addStretch(1);
    return page;
}

void CWizardDlg::showPage(int index) {
    if (index < 0 || index >= m_pages->count())
        return;
    m_current = index;
    m_pages->setCurrentIndex(index);
    setWindowTitle(QString::fromUtf8(kWizardStepCaptions[index]));
    updateButtons();
    // The first page is for typing the name.
    if (index == 0)
        m_fileName->setFocus();
}

void CWizardDlg::updateButtons() {
    // Back is on past the first page and Next before the last one; Next and Finish both need a
    // file name. On page 2 of 3 with a name typed, all three are on.
    const WizardButtons states =
        WizardButtonStates(m_current, m_pages->count(), m_fileName->text().isEmpty());
    m_back->setEnabled(states.back);
    m_next->setEnabled(states.next);
    m_finish->setEnabled(states.finish);
}

void CWizardDlg::onFileNameEdited() {
    // Shows the folder plus the typed name, without extension: "D:/asm/" and "hello" give
    // "D:/asm/hello". The extension is added only in collectChoices.
    m_displayPath->setText(qs(m_folder) + m_fileName->text());
    updateButtons();
}

void CWizardDlg::onBrowse() {
    const std::optional<std::string> picked =
        m_windows.chooseFolder(this, kFilePrompt, ss(m_displayPath->text()));
    if (!picked || picked->empty())
        return;
    // Only a non-empty choice replaces m_folder. Unlike the first-page question, a folder chosen
    // here is not written to the store.
    m_folder = withTrailingSeparator(*picked);
    // The display shows the folder alone until the name is edited again.
    m_displayPath->setText(qs(m_folder));
}

void CWizardDlg::onCodeSegmentClicked(bool checked) {
    if (checked) {
        m_codeName->setEnabled(true);
        return;
    }
    // Unchecking asks first. On Cancel the box is set checked again, which does not emit clicked,
    // so this handler is not re-entered.
    if (m_windows.confirmNoCodeSegment(this))
        m_codeName->setEnabled(false);
    else
        m_codeBox->setChecked(true);
}

// Name edits are read even for unchecked segments; the generator and the confirmation texts use
// the flags to decide whether a name is used.
WizardChoices CWizardDlg::collectChoices() const {
    WizardChoices choices;
    choices.directory = m_folder;
    // "hello" becomes "hello.Asm". A name longer than four bytes that already ends in .asm, in any
    // letter case, is kept.
    choices.fileName = WithAsmExtension(ss(m_fileName->text()));
    choices.comments = m_comments->isChecked() ? 1 : 0;
    choices.codeSegment = m_codeBox->isChecked() ? 1 : 0;
    choices.dataSegment = m_dataBox->isChecked() ? 1 : 0;
    choices.stackSegment = m_stackBox->isChecked() ? 1 : 0;
    choices.codeName = ss(m_codeName->text());
    choices.dataName = ss(m_dataName->text());
    choices.stackName = ss(m_stackName->text());
    // Any id other than 1, including -1 when no button is checked, gives the INT 21H return.
    choices.returnMethod = m_returnMethod->checkedId() == 1 ? 1 : 0;
    return choices;
}

void CWizardDlg::onFinish() {
    const WizardChoices choices = collectChoices();
    if (!m_windows.confirmChoices(this, MakeConfirmationTexts(choices)))
        return; // "再调整一下": stay on the same page
    // Stored only after confirmation, so choices() holds the confirmed set once exec returns
    // Accepted.
    m_choices = choices;
    accept();
}

CWizardConfirmDlg::CWizardConfirmDlg(QWidget* parent, const ConfirmationTexts& texts)
    : QDialog(parent) {
    setObjectName("WizardConfirmDialog");
    setWindowTitle(QString::fromUtf8(kConfirmCaption));
    // Each value is a sunken, framed label whose text can be selected with the mouse.
    const auto value = [this](const std::string& text, const char* name) {
        auto* label = new QLabel(qs(text), this);
        label->setObjectName(QString::fromUtf8(name));
        label->setFrameShape(QFrame::StyledPanel);
        label->setFrameShadow(QFrame::Sunken);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return label;
    };
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Velkor Wizard 将生成的新文件为:"), this), 0, 0, 1,
                    2);
    auto* path = value(texts.path, "pathText");
    path->setWordWrap(true);
    grid->addWidget(path, 1, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("堆栈段:"), this), 2, 0);
    grid->addWidget(value(texts.stackSegment, "stackText"), 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("数据段:"), this), 3, 0);
    grid->addWidget(value(texts.dataSegment, "dataText"), 3, 1);
    grid->addWidget(new QLabel(QStringLiteral("代码段:"), this), 4, 0);
    grid->addWidget(value(texts.codeSegment, "codeText"), 4, 1);
    grid->addWidget(value(texts.returnMethod, "returnText"), 5, 0, 1, 2);
    grid->setColumnStretch(1, 1);

    auto* accept = new QPushButton(QStringLiteral("就这样吧"), this);
    accept->setObjectName("acceptButton");
    accept->setDefault(true);
    auto* adjust = new QPushButton(QStringLiteral("再调整一下"), this);
    adjust->setObjectName("adjustButton");
    // The two buttons map to the dialog's Accepted and Rejected results, which the default
    // confirmChoices turns into true and false.
    connect(accept, &QPushButton::clicked, this, &QDialog::accept);
    connect(adjust, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(accept);
    buttons->addWidget(adjust);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch(1);
    layout->addLayout(buttons);
    setMinimumWidth(380);
}

bool RunProgramWizard(QWidget* parent, SymbolSink* symbols, AppSettings& settings,
                      const std::function<void(const std::string& path)>& openDocument,
                      WizardWindows windows) {
    CWizardDlg wizard(parent, settings.m_bAwComment, std::move(windows));
    if (wizard.exec() != QDialog::Accepted)
        return false;
    SkeletonHost host;
    // No is the default button, so Enter keeps the existing file; only Yes lets the generator
    // replace it.
    host.confirmReplace = [parent](const std::string& path) {
        return QMessageBox::question(parent, QString::fromUtf8(kReplaceCaption),
                                     QString::fromUtf8(kReplaceText).arg(qs(path)),
                                     QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    };
    host.reportFailure = [parent](const std::string& message) {
        QMessageBox::warning(parent, QString::fromUtf8(kCreateFailedCaption), qs(message),
                             QMessageBox::Ok);
    };
    host.openDocument = openDocument;
    // The widths go in and come back out: the generator may replace them with values read from the
    // store, and whatever it leaves is copied into the settings.
    ColumnWidths widths{settings.m_nAutoSpace1, settings.m_nAutoSpace2};
    GenerateSkeletonFile(wizard.choices(), widths, symbols, host);
    settings.m_nAutoSpace1 = widths.a1;
    settings.m_nAutoSpace2 = widths.a2;
    // True whenever the wizard was confirmed, whatever the file step's outcome; failures have
    // already been shown through host.reportFailure.
    return true;
}

} // namespace velkor
