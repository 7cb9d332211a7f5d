// The four option pages: editor, automatic indentation, case switching and
// wizard defaults. Each shows the members the sheet handed it and reads its
// controls back into them; readControls() answers false, after telling the
// user, when a value is refused, and the sheet then keeps the page open.
#pragma once

#include "settings/app_settings.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class QButtonGroup;
class QGridLayout;
class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSlider;

namespace velkor {

// The windows the pages open; tests replace them, empty ones get the program's own.
struct OptionsWindows {
    std::function<std::optional<std::string>(QWidget* owner, const std::string& prompt,
                                             const std::string& startFolder)>
        chooseFolder;
    std::function<void(QWidget* owner, const std::string& message)> refuseValue;
};

class COptionsPage : public QWidget {
    Q_OBJECT

public:
    explicit COptionsPage(QWidget* parent) : QWidget(parent) {}
    // The sheet's members of this page; set once, before the page is shown.
    void bind(AppSettings& members) {
        m_members = &members;
        initialise();
    }
    virtual void showMembers() = 0;
    virtual bool readControls() = 0;

protected:
    virtual void initialise() { showMembers(); }
    AppSettings* m_members = nullptr;
};

class CEditorOptionsPage final : public COptionsPage {
    Q_OBJECT

public:
    CEditorOptionsPage(QWidget* parent, OptionsWindows windows);
    void showMembers() override;
    bool readControls() override;

private:
    void onBrowse();
    OptionsWindows m_windows;
    QCheckBox* m_hideBars;
    QLineEdit* m_workingPath;
    QButtonGroup* m_undoLimit;
    QLineEdit* m_undoSteps;
    QButtonGroup* m_runTarget; // where the run command runs programs
};

class CIndentOptionsPage final : public COptionsPage {
    Q_OBJECT

public:
    explicit CIndentOptionsPage(QWidget* parent);
    void showMembers() override;
    bool readControls() override;

protected:
    void initialise() override;

private:
    void onReleased(QSlider* slider);
    QSlider* m_spacingOne;
    QSlider* m_spacingTwo;
    QLabel* m_spacingOneText;
    QLabel* m_spacingTwoText;
    QCheckBox* m_smartBackspace;
};

class CCaseOptionsPage final : public COptionsPage {
    Q_OBJECT

public:
    explicit CCaseOptionsPage(QWidget* parent);
    void showMembers() override;
    bool readControls() override;

private:
    struct Row {
        QCheckBox* box;
        QButtonGroup* direction;
    };
    Row makeRow(const char* label, const char* name, QGridLayout* grid, int row);
    void enableRow(const Row& row);
    Row m_rows[3];
};

class CWizardOptionsPage final : public COptionsPage {
    Q_OBJECT

public:
    explicit CWizardOptionsPage(QWidget* parent);
    void showMembers() override;
    bool readControls() override;

private:
    QCheckBox* m_comments;
    QLineEdit* m_stack;
    QLineEdit* m_data;
    QLineEdit* m_code;
};

} // namespace velkor
