// The main window's window-free rules.
#include "mainwnd/frame_rules.h"

#include "mainwnd/information_texts.h"

namespace velkor {

bool MdiDoubleClick::press(std::int64_t tickMs) {
    if (tickMs - m_firstClick >= kIntervalMs) {
        m_firstClick = tickMs;
        return false;
    }
    return true;
}

FocusEffect ActiveChildTracker::activated(const void* child, int openChildren) {
    if (child) {
        if (child == m_last)
            return FocusEffect::None;
        m_last = child;
        return FocusEffect::ShowHelpAndRefreshSymbols;
    }
    if (openChildren > 0 || !m_last)
        return FocusEffect::None;
    m_last = nullptr;
    return FocusEffect::ShowVersionAndResetTree;
}

FullScreenSwitch FullScreenMode::toggle(bool hideAll) {
    m_bFullScreen = !m_bFullScreen;
    return {m_bFullScreen, hideAll};
}

BarSize WorkspaceBarDefaultSize(int screenWidth) {
    return {screenWidth > kNarrowScreenWidth ? 175 : 140, 150};
}

BarSize OutputBarDefaultSize(int screenWidth) {
    return {screenWidth > kNarrowScreenWidth ? 300 : 200, 150};
}

} // namespace velkor
