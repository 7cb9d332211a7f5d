// COptionsSheet, "Velkor 常用选项设置": the tree of pages at the left, the
// animated banner with the page's title and description, the shown page, and
// OK and Cancel in the bottom bar. It hands values between the pages and its
// working copy. RunOptionsSheet is the whole handler of command 32802.
#pragma once

#include "options/options_model.h"
#include "options/sheet_layout.h"
#include "options/widgets/option_pages.h"

#include <QDialog>

#include <vector>

class QPushButton;
class QStackedWidget;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace velkor {

class MainFrameSettings;

// The banner above the page: a horizontal gradient with a 3D frame, the title
// at the left and the description at the right, both on the bottom edge.
class CBannerWidget final : public QWidget {
    Q_OBJECT

public:
    explicit CBannerWidget(QWidget* parent);
    void setTexts(const QString& title, const QString& description);
    void setGradient(ColourRef start, ColourRef end);
    QString title() const { return m_title; }
    QString description() const { return m_description; }
    std::pair<ColourRef, ColourRef> gradient() const { return {m_start, m_end}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void render();
    QString m_title;
    QString m_description;
    ColourRef m_start = 0x808080;
    ColourRef m_end = 0xC0C0C0;
    QPixmap m_composed; // drawn off screen once per change, copied on paint
};

class COptionsSheet final : public QDialog {
    Q_OBJECT

public:
    explicit COptionsSheet(QWidget* parent = nullptr);

    OptionsSheetModel& model() { return m_model; }
    AppSettings& workSettings() { return m_model.m_workSettings; }

    // Before the sheet is shown: records the page; the sheet owns it.
    void AddPage(const char* title, int structureCode, const char* description, COptionsPage* page);
    // Builds the tree, sizes the window around the largest page, places the
    // bars and shows the first page. Call once, after the last AddPage.
    void SetupFrame();

    CBannerWidget* banner() const { return m_banner; }
    QTreeWidget* tree() const { return m_tree; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void onSelectionChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
    void onOk();
    void showRecord(int index);
    COptionsPage* currentPage() const;

    OptionsSheetModel m_model;
    std::vector<COptionsPage*> m_pageWidgets; // by record; null without a page
    std::vector<QTreeWidgetItem*> m_items;
    QTreeWidget* m_tree;
    CBannerWidget* m_banner;
    QStackedWidget* m_pageArea;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QTimer* m_animator;
};

// Command 32802: the sheet over a copy of frame.m_settings with the program's
// four pages. On OK the copy becomes frame.m_settings and is stored, then
// `settingsStored` receives the new settings and whether a case setting
// changed (the active editor reloads them and recolours its text when it
// did). Nothing changes on Cancel. True on OK.
bool RunOptionsSheet(
    QWidget* parent, MainFrameSettings& frame,
    const std::function<void(const AppSettings&, bool caseChanged)>& settingsStored,
    OptionsWindows windows = {});

} // namespace velkor
