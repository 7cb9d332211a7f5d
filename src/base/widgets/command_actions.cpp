// Actions, menus and tool bars from the command table.
#include "base/widgets/command_actions.h"
#include "base/qt_text.h"

#include "base/widgets/pictures.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QWidget>

namespace velkor {

namespace {

// Dynamic property that marks a menu action as a numbered recent-file entry and carries its path.
// refreshRecentEntries removes exactly the actions that have it, so the shared place action and
// every other menu entry survive a refresh.
constexpr const char* kRecentProperty = "velkorRecentFile";

} // namespace

// Each command of the table gets one action owned by this object. The action is also added to the
// window, so with the WindowShortcut context its keys work anywhere in the window even when it
// sits in no open menu. Every action starts disabled and only updateStates enables it, once a
// handler is set.
CommandActions::CommandActions(QWidget* window) : QObject(window), m_window(window) {
    for (const CommandSpec& definition : Commands()) {
        auto* action = new QAction(qs(definition.text), this);
        action->setData(definition.id);
        action->setIcon(CommandIcon(definition.id));
        action->setStatusTip(qs(definition.statusPrompt()));
        const QString tip = qs(definition.toolTip());
        // A command with no tool tip of its own shows its menu text, passed through PlainMenuText,
        // instead.
        action->setToolTip(tip.isEmpty() ? qs(PlainMenuText(definition.text)) : tip);
        action->setCheckable(definition.checkable);
        action->setEnabled(false);
        action->setShortcutContext(Qt::WindowShortcut);
        // A trigger goes through run rather than straight to the handler, so the enabled check and
        // the before-command hook apply alike to menus, tool bars and shortcuts.
        connect(action, &QAction::triggered, this, [this, id = definition.id] { run(id); });
        window->addAction(action);
        m_actions.insert(definition.id, action);
    }
    // Keys are gathered per command first because the table may list several rows for one id, and
    // setShortcuts replaces the whole list. Setting them row by row would keep only the last row's
    // key; two rows for one id end up here as a list of two sequences. PortableText reads the
    // strings in the fixed English form, whatever the locale.
    QHash<int, QList<QKeySequence>> keys;
    for (const Accelerator& accelerator : AcceleratorTable())
        keys[accelerator.id].append(
            QKeySequence::fromString(qs(accelerator.keys), QKeySequence::PortableText));
    // Accelerators whose id has no action are skipped.
    for (auto it = keys.cbegin(); it != keys.cend(); ++it)
        if (QAction* target = m_actions.value(it.key()))
            target->setShortcuts(it.value());
}

// Whether a command can be enabled depends on having a handler, so states are refreshed at once. A
// second handler for the same id replaces the first.
void CommandActions::setHandler(int id, std::function<void()> handler) {
    m_handlers.insert(id, std::move(handler));
    updateStates();
}

// No refresh here: the updater is first asked at the next updateStates, when a menu opens or a
// command has run.
void CommandActions::setUpdater(int id, std::function<CommandState()> updater) {
    m_updaters.insert(id, std::move(updater));
}

void CommandActions::updateStates() {
    for (auto it = m_actions.cbegin(); it != m_actions.cend(); ++it) {
        const CommandSpec* definition = FindCommand(it.key());
        // Only commands the table marks as Works can ever be enabled; any other availability keeps
        // them grey even when they have a handler.
        const bool works = definition && definition->availability == Availability::Works;
        CommandState state;
        state.enabled = works && m_handlers.contains(it.key());
        // The updater is asked only when the command is already enabled, and its answer replaces
        // the default state entirely. It may still disable the command, and it decides the check
        // mark.
        if (state.enabled)
            if (const auto updater = m_updaters.constFind(it.key()); updater != m_updaters.cend())
                state = (*updater)();
        // The recent-file place itself is grayed; its entries are separate actions.
        if (it.key() == cmd::ID_FILE_MRU_FILE1)
            state.enabled = false;
        QAction* action = it.value();
        // Setters run only on a real change, because each change emits QAction::changed, which
        // re-runs every mirror connected in entryAction.
        if (action->isEnabled() != state.enabled)
            action->setEnabled(state.enabled);
        // With no updater, or an updater that leaves checked empty, the check mark is left as the
        // user or earlier code set it.
        if (state.checked && action->isChecked() != *state.checked)
            action->setChecked(*state.checked);
    }
}

void CommandActions::run(int id) {
    // Ids without an action and disabled commands do nothing, so the hook never runs for a command
    // that cannot run.
    QAction* action = m_actions.value(id);
    if (!action || !action->isEnabled())
        return;
    if (m_beforeCommand)
        m_beforeCommand();
    if (const auto handler = m_handlers.constFind(id); handler != m_handlers.cend())
        (*handler)();
    // States are refreshed after the handler, since what the handler did can change what the
    // updaters report.
    updateStates();
}

QAction* CommandActions::entryAction(const MenuEntry& entry, QMenu* owner) {
    // The shared action is used whenever the menu text matches it. When the id has no action at
    // all, this returns null and fillMenu leaves the entry out.
    QAction* shared = m_actions.value(entry.id);
    if (!shared || qs(entry.text) == shared->text())
        return shared;
    // This menu names the command in its own words: a stand-in that mirrors
    // the shared action and passes its trigger on.
    auto* standIn = new QAction(qs(entry.text), owner);
    standIn->setData(entry.id);
    standIn->setIcon(shared->icon());
    standIn->setStatusTip(shared->statusTip());
    standIn->setCheckable(shared->isCheckable());
    auto mirror = [standIn, shared] {
        standIn->setEnabled(shared->isEnabled());
        standIn->setChecked(shared->isChecked());
    };
    // The state is copied once now and again on every change of the shared action, so both always
    // show the same enabled and checked state.
    mirror();
    connect(shared, &QAction::changed, standIn, mirror);
    // Triggering the shared action goes through run, so this entry also passes the enabled check
    // and the hook. For a checkable command the shared action's new check mark then flows back
    // here through mirror.
    connect(standIn, &QAction::triggered, shared, [shared] { shared->trigger(); });
    return standIn;
}

void CommandActions::fillMenu(QMenu* menu, const std::vector<MenuEntry>& entries) {
    for (const MenuEntry& entry : entries) {
        switch (entry.kind) {
        case MenuEntry::Separator:
            menu->addSeparator();
            break;
        case MenuEntry::Popup:
            // Popups recurse, so nested menus get the same treatment, including their own
            // aboutToShow refresh.
            fillMenu(menu->addMenu(qs(entry.text)), entry.children);
            break;
        case MenuEntry::Command:
            // The recent-file place is added as the shared action even though it is always grey:
            // the numbered entries are inserted in front of it. The menu is remembered so that
            // setRecentFiles can rebuild it later.
            if (entry.id == cmd::ID_FILE_MRU_FILE1) {
                menu->addAction(m_actions.value(entry.id));
                m_recentMenus.append(menu);
                // A destroyed menu is dropped from the list, so later refreshes never touch a
                // deleted menu.
                connect(menu, &QObject::destroyed, this,
                        [this, menu] { m_recentMenus.removeAll(menu); });
                refreshRecentEntries(menu);
            } else if (QAction* action = entryAction(entry, menu)) {
                menu->addAction(action);
            }
            break;
        }
    }
    // States are recomputed each time this menu opens, so updaters are asked just before the user
    // sees the entries.
    connect(menu, &QMenu::aboutToShow, this, &CommandActions::updateStates);
}

void CommandActions::fillMenuBar(QMenuBar* bar, int menuResource) {
    // Clearing first lets a second call replace the menus instead of adding a second set.
    bar->clear();
    for (const MenuEntry& popup : Menu(menuResource))
        fillMenu(bar->addMenu(qs(popup.text)), popup.children);
}

QMenu* CommandActions::createPopupMenu(int menuResource, QWidget* parent) {
    auto* menu = new QMenu(parent);
    // Only the first popup of the resource is used. A resource with no popups gives an empty menu,
    // still owned by `parent`.
    const auto& popups = Menu(menuResource);
    if (!popups.empty()) {
        menu->setTitle(qs(popups.front().text));
        fillMenu(menu, popups.front().children);
    }
    return menu;
}

void CommandActions::fillToolBar(QToolBar* bar, int toolBarResource) {
    for (int id : ToolBarButtons(toolBarResource)) {
        // Id 0 in a tool-bar list stands for a separator. Ids with no action are skipped.
        if (id == 0)
            bar->addSeparator();
        else if (QAction* action = m_actions.value(id))
            bar->addAction(action);
    }
}

void CommandActions::setRecentFiles(const QStringList& paths,
                                    std::function<void(const QString&)> open) {
    // Menus built later pick up these paths when fillMenu reaches the recent-file place; menus
    // already built are rebuilt now.
    m_recentPaths = paths;
    m_openRecent = std::move(open);
    for (QMenu* menu : m_recentMenus)
        refreshRecentEntries(menu);
}

// The framework's place 57616 shows "最近文件" grayed while the list is empty
// and is replaced by the numbered files otherwise.
void CommandActions::refreshRecentEntries(QMenu* menu) {
    QAction* place = m_actions.value(cmd::ID_FILE_MRU_FILE1);
    // deleteLater keeps an old entry alive until control returns to the event loop. A refresh can
    // therefore start from that entry's own trigger, through m_openRecent, without deleting the
    // action still being run.
    for (QAction* old : menu->actions())
        if (old->property(kRecentProperty).isValid()) {
            menu->removeAction(old);
            old->deleteLater();
        }
    // The grey place shows only while the list is empty; otherwise the numbered entries take its
    // position.
    place->setVisible(m_recentPaths.isEmpty());
    QAction* before = place;
    // Entries are made from the last path backwards, each inserted before the one made just before
    // it, so the menu ends up newest first. For three paths, "&3" goes before the place, "&2"
    // before "&3" and "&1" before "&2".
    for (int i = m_recentPaths.size() - 1; i >= 0; --i) {
        const QString path = m_recentPaths[i];
        auto* entry = new QAction(
            QStringLiteral("&%1 %2").arg(i + 1).arg(QDir::toNativeSeparators(path)), menu);
        entry->setProperty(kRecentProperty, path);
        entry->setStatusTip(place->statusTip());
        // These entries are not in m_actions, so they repeat run's steps: the hook, then the open,
        // then a state refresh. The path is captured by value.
        connect(entry, &QAction::triggered, this, [this, path] {
            if (m_beforeCommand)
                m_beforeCommand();
            if (m_openRecent)
                m_openRecent(path);
            updateStates();
        });
        menu->insertAction(before, entry);
        before = entry;
    }
}

} // namespace velkor
