// The program wizard (command 32795): a three-page dialog that collects the
// new file's folder and name, the comments flag, the segments with their names
// and the return method, shows a confirmation, and hands the choices to the
// skeleton generator. RunProgramWizard is the command's whole handler.
#pragma once

#include "settings/app_settings.h"
#include "wizard/wizard_rules.h"

#include <QDialog>

#include <functional>
#include <optional>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace velkor {

class SymbolSink;

// The questions the wizard asks through other windows; tests replace them.
// Empty members get the program's own dialogs.
struct WizardWindows {
    // The folder picker: prompt and start folder in, the chosen folder out.
    std::function<std::optional<std::string>(QWidget* owner, const std::string& prompt,
                                             const std::string& startFolder)>
        chooseFolder;
    // "您确认不需要代码段吗?": true keeps the code segment off.
    std::function<bool(QWidget* owner)> confirmNoCodeSegment;
    // The confirmation dialog: true for "就这样吧".
    std::function<bool(QWidget* owner, const ConfirmationTexts& texts)> confirmChoices;
};

class CWizardDlg final : public QDialog {
    Q_OBJECT

public:
    // Reads the working folder (asking for it when it is not stored) and the
    // three segment names from the settings store while it is built.
    CWizardDlg(QWidget* parent, int awComment, WizardWindows windows = {});

    // Valid after the dialog ended with Accepted.
    const WizardChoices& choices() const { return m_choices; }
    int currentPage() const { return m_current; }

private:
    QWidget* makeFilePage();
    QWidget* makeSegmentPage();
    QWidget* makeReservedPage();
    void showPage(int index);
    void updateButtons();
    void onFileNameEdited();
    void onBrowse();
    void onCodeSegmentClicked(bool checked);
    void onFinish();
    WizardChoices collectChoices() const;

    WizardWindows m_windows;
    WizardChoices m_choices;
    QStackedWidget* m_pages = nullptr;
    int m_current = -1;
    std::string m_folder;

    QLineEdit* m_displayPath = nullptr;
    QLineEdit* m_fileName = nullptr;
    QCheckBox* m_comments = nullptr;
    QCheckBox* m_codeBox = nullptr;
    QCheckBox* m_dataBox = nullptr;
    QCheckBox* m_stackBox = nullptr;
    QLineEdit* m_codeName = nullptr;
    QLineEdit* m_dataName = nullptr;
    QLineEdit* m_stackName = nullptr;
    QButtonGroup* m_returnMethod = nullptr;
    QPushButton* m_back = nullptr;
    QPushButton* m_next = nullptr;
    QPushButton* m_finish = nullptr;
};

// The confirmation dialog: the new file and what will be generated.
class CWizardConfirmDlg final : public QDialog {
    Q_OBJECT

public:
    CWizardConfirmDlg(QWidget* parent, const ConfirmationTexts& texts);
};

// Command 32795: runs the wizard and, after OK, the generator (which asks
// before replacing an existing file), puts the skeleton's symbols into
// `symbols` and opens the new file through `openDocument`. `settings` gives
// the comments default and receives the column widths read from the store.
// True when the wizard ended with OK.
bool RunProgramWizard(QWidget* parent, SymbolSink* symbols, AppSettings& settings,
                      const std::function<void(const std::string& path)>& openDocument,
                      WizardWindows windows = {});

} // namespace velkor
