// CommandActions: one QAction per command of the command table, with its
// text, image, status prompt, tool tip and accelerators, and the menus and
// tool bars filled from the table by reference to those actions. Handlers and
// state updates are attached per command by the part of the program that owns
// it; every trigger first passes the "before any command" hook.
#pragma once

#include "base/commands.h"

#include <QHash>
#include <QObject>

#include <functional>
#include <optional>

class QAction;
class QMenu;
class QMenuBar;
class QToolBar;
class QWidget;

namespace velkor {

struct CommandState {
    bool enabled = true;
    std::optional<bool> checked; // none: leave the check mark alone
};

class CommandActions final : public QObject {
    Q_OBJECT

public:
    // The actions' shortcuts work anywhere inside `window`.
    explicit CommandActions(QWidget* window);

    QAction* action(int id) const { return m_actions.value(id); }

    void setHandler(int id, std::function<void()> handler);
    void setUpdater(int id, std::function<CommandState()> updater);
    // Runs before the handler of every command (the first command asks for
    // the working folder).
    void setBeforeCommand(std::function<void()> hook) { m_beforeCommand = std::move(hook); }

    // Enabled and checked states from the updaters; commands without a
    // handler, and those still to come, stay disabled.
    void updateStates();

    void fillMenuBar(QMenuBar* bar, int menuResource);
    // The one popup of a context menu (137, 138, 144), owned by `parent`.
    QMenu* createPopupMenu(int menuResource, QWidget* parent);
    void fillToolBar(QToolBar* bar, int toolBarResource);

    // Menu 57616's recent files: `paths` newest first, opened through `open`.
    void setRecentFiles(const QStringList& paths, std::function<void(const QString&)> open);

private:
    void fillMenu(QMenu* menu, const std::vector<MenuEntry>& entries);
    QAction* entryAction(const MenuEntry& entry, QMenu* owner);
    void run(int id);

    QWidget* m_window;
    QHash<int, QAction*> m_actions;
    QHash<int, std::function<void()>> m_handlers;
    QHash<int, std::function<CommandState()>> m_updaters;
    std::function<void()> m_beforeCommand;
    QList<QMenu*> m_recentMenus; // File popups that hold the recent-file place
    QStringList m_recentPaths;
    std::function<void(const QString&)> m_openRecent;
    void refreshRecentEntries(QMenu* menu);
};

} // namespace velkor
