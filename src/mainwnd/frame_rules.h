// The main window's decisions that need no window: the double click on the
// empty document area (two presses less than 400 ms apart), what gaining a
// document window or losing the last one does to the Output window and the
// navigation tree, the full-screen switch, and the docking bars' first sizes.
#pragma once

#include <cstdint>

namespace velkor {

// Presses on the empty document area; the second of two presses less than
// 400 ms apart opens the wizard. The second press does not start a new pair.
class MdiDoubleClick {
public:
    static constexpr std::int64_t kIntervalMs = 400;
    // True when this press completes a double click.
    bool press(std::int64_t tickMs);

private:
    std::int64_t m_firstClick = 0;
};

// The document area's focus rule, in terms of the active document window.
enum class FocusEffect {
    None,
    ShowHelpAndRefreshSymbols, // a document window became active
    ShowVersionAndResetTree,   // the last document window went away
};

class ActiveChildTracker {
public:
    // `child` is the now active document window (null for none), `openChildren`
    // how many are open. A window that is only deactivated (the main window
    // lost the focus) changes nothing.
    FocusEffect activated(const void* child, int openChildren);

private:
    const void* m_last = nullptr;
};

// Full-screen mode: what each switch hides or shows. A bar-less full screen
// stays set when its tool bar cannot be made; the next switch undoes it.
struct FullScreenSwitch {
    bool entering = false;
    bool dockBarsToo = false; // the Workspace and Output bars follow "hideall"
};

class FullScreenMode {
public:
    FullScreenSwitch toggle(bool hideAll);
    bool active() const { return m_bFullScreen; }

private:
    bool m_bFullScreen = false;
};

struct BarSize {
    int width = 0;
    int height = 0;
};

// The first sizes of the Workspace and Output bars, before any saved layout.
BarSize WorkspaceBarDefaultSize(int screenWidth);
BarSize OutputBarDefaultSize(int screenWidth);

// The left edge of the floating full-screen tool bar.
inline constexpr int kFullScreenBarOffset = 250;

} // namespace velkor
