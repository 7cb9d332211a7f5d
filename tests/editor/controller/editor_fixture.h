// A controller over the in-memory control, a navigation model for its tree,
// and a settings store in a temporary file: the editor without a window.
#pragma once

#include "editor/editor_controller.h"
#include "editor/memory_text_control.h"
#include "navigation/navigation_model.h"
#include "settings/registry_key.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace velkor::testing {

// FakeHost records what the controller sends it: status texts keyed by pane number, and messages
// in the order shown. navigationTree returns null while hasFrame is false, so a test can drive the
// controller as if there were no main frame.
class FakeHost : public EditorHost {
public:
    std::map<int, std::string> panes;
    std::vector<std::string> messages;
    NavigationModel tree;
    bool hasFrame = true;

    void setStatusPane(int pane, const std::string& text) override { panes[pane] = text; }
    SymbolSink* navigationTree() override { return hasFrame ? &tree : nullptr; }
    void showMessage(const std::string& text) override { messages.push_back(text); }
};

class EditorFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_store.isValid());
        // Each test reads and writes settings only in a settings.ini inside its own fresh
        // temporary directory. TearDown points CRegistryKey back at the default store.
        CRegistryKey::setStoreFile(m_store.filePath("settings.ini").toStdString());
    }
    void TearDown() override {
        // The controller is destroyed before the default store comes back, so its whole life stays
        // on the temporary file.
        controller.reset();
        CRegistryKey::useDefaultStore();
    }

    // Opens a document holding `text` with the given settings.
    void open(const std::string& text, EditorSettings settings = {}) {
        // Each open replaces both objects. The clipboard is attached before the controller is
        // built over the new control, which it takes by reference.
        control = std::make_unique<MemoryTextControl>(text);
        control->setClipboard(&clipboard);
        controller = std::make_unique<EditorController>(*control, host);
        controller->OnInitialUpdate(settings);
    }

    // Types each byte as a keystroke ("\n" presses Enter).
    void type(const std::string& keys) {
        // Each byte is its own typeText call, so anything the editor does per keystroke runs once
        // per character, as it would for real typing.
        for (char c : keys)
            control->typeText(std::string(1, c));
    }

    void caretAt(Pos pos) { control->setSelection(pos, pos); }
    Pos caret() const { return control->selection().cpMax; }
    // Column is the caret offset minus lineIndex(-1), the start offset used for the caret's line.
    // For example, a caret at 12 on a line starting at 11 gives column 1.
    int column() const { return static_cast<int>(caret() - control->lineIndex(-1)); }
    std::string text() const { return control->text(); }

    std::vector<std::string> names(int group) const {
        std::vector<std::string> out;
        // The group number indexes groups() without a check, so it must name an existing group.
        for (const auto& item : host.tree.groups()[static_cast<std::size_t>(group)].items)
            out.push_back(item.text);
        return out;
    }

    QTemporaryDir m_store;
    MemoryClipboard clipboard;
    FakeHost host;
    std::unique_ptr<MemoryTextControl> control;
    std::unique_ptr<EditorController> controller;
};

// Only the three case flags change; every other field keeps its EditorSettings default.
inline EditorSettings settingsWithoutCaseSwitching() {
    EditorSettings settings;
    settings.caseSettings.m_bCaseConst = 0;
    settings.caseSettings.m_bCaseKeyword = 0;
    settings.caseSettings.m_bCaseRegister = 0;
    return settings;
}

} // namespace velkor::testing
