// Options sheet model: hand-over by page title, tree placement by structure
// code, the page switch, and the undo-count check.
#include "options/options_model.h"

#include <charconv>
#include <limits>

namespace velkor {

void CopyPageFields(std::string_view title, const AppSettings& from, AppSettings& to) {
    if (title == kEditorPageTitle) {
        to.m_bHideAll = from.m_bHideAll;
        to.m_bUndoLimit = from.m_bUndoLimit;
        to.m_nUndoNum = from.m_nUndoNum;
        to.m_strWorkingPath = from.m_strWorkingPath;
        to.m_nRunTarget = from.m_nRunTarget;
    } else if (title == kCasePageTitle) {
        to.m_bCaseConst = from.m_bCaseConst;
        to.m_bCaseKeyword = from.m_bCaseKeyword;
        to.m_bCaseRegister = from.m_bCaseRegister;
        to.m_nConstUpper = from.m_nConstUpper;
        to.m_nKeywordUpper = from.m_nKeywordUpper;
        to.m_nRegisterUpper = from.m_nRegisterUpper;
    } else if (title == kIndentPageTitle) {
        to.m_nAutoSpace1 = from.m_nAutoSpace1;
        to.m_nAutoSpace2 = from.m_nAutoSpace2;
        to.m_bAutoBack = from.m_bAutoBack;
    } else if (title == kWizardPageTitle) {
        to.m_bAwComment = from.m_bAwComment;
        to.m_strStackSeg = from.m_strStackSeg;
        to.m_strDataSeg = from.m_strDataSeg;
        to.m_strCodeSeg = from.m_strCodeSeg;
    }
}

int OptionsSheetModel::AddPage(std::string title, int structureCode, std::string description,
                               bool hasPage) {
    SheetPage page;
    page.structureCode = structureCode;
    page.title = std::move(title);
    page.description = std::move(description);
    page.hasPage = hasPage;
    CopyPageFields(page.title, m_workSettings, page.members);
    m_pages.push_back(std::move(page));
    return int(m_pages.size()) - 1;
}

std::vector<int> OptionsSheetModel::TreeParents() const {
    std::vector<int> parents;
    parents.reserve(m_pages.size());
    int parent = -1;
    for (std::size_t i = 0; i < m_pages.size(); ++i) {
        parents.push_back(parent);
        const int code = m_pages[i].structureCode;
        if (code == 0)
            parent = int(i);
        else if (code == 2 && parent >= 0)
            parent = parents[std::size_t(parent)];
    }
    return parents;
}

std::optional<int> OptionsSheetModel::FirstPage() const {
    for (std::size_t i = 0; i < m_pages.size(); ++i)
        if (m_pages[i].hasPage)
            return int(i);
    return std::nullopt;
}

bool OptionsSheetModel::SwitchTo(int index) {
    if (index < 0 || std::size_t(index) >= m_pages.size() || !m_pages[std::size_t(index)].hasPage)
        return false;
    TakeOutCurrent();
    m_current = index;
    m_pages[std::size_t(index)].visited = true;
    return true;
}

void OptionsSheetModel::TakeOutCurrent() {
    if (!m_current)
        return;
    const SheetPage& page = m_pages[std::size_t(*m_current)];
    CopyPageFields(page.title, page.members, m_workSettings);
}

UndoCountCheck CheckUndoCount(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    unsigned long long number = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, number);
    if (text.empty() || error == std::errc::invalid_argument || stop != end)
        return {std::nullopt, "请输入一个整数。"};
    constexpr unsigned long long kMax = std::numeric_limits<std::uint32_t>::max();
    if (error == std::errc::result_out_of_range || number < kMinUndoSteps || number > kMax)
        return {std::nullopt, "请输入一个介于 5 和 4294967295 之间的整数。"};
    return {static_cast<unsigned>(number), {}};
}

int ShownSpacing(int stored, int fallback) {
    return stored < 0 ? fallback : stored;
}

} // namespace velkor
