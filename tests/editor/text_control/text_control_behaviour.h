// The behaviour every TextControl shares, written once as parameterised tests.
// A test program runs them on its implementation with
// VELKOR_TEXT_CONTROL_BEHAVIOUR(Prefix, factory); the factory makes a control
// holding a text and may add checks of that implementation's own storage.
#pragma once

#include "editor/text_control.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace velkor::testing {

struct ControlFactory {
    std::string name;
    std::function<std::unique_ptr<TextControl>(std::string_view text)> make;
    // Run after every edit: what the implementation keeps besides the text
    // (a widget's document, styles, selection) must agree with the answers.
    std::function<void(const TextControl&)> checkStorage;
};

struct EditCase {
    const char* name;
    const char* before;
    CharRange selection;
    void (*edit)(TextControl&);
    const char* after;
    CharRange selectionAfter;
    std::vector<std::string> events;
};

const std::vector<EditCase>& EditCases();

// Failure messages name the implementation and the case.
inline void PrintTo(const ControlFactory& factory, std::ostream* out) {
    *out << factory.name;
}
inline void PrintTo(const EditCase& edit, std::ostream* out) {
    *out << edit.name;
}

// Records announcements as "kind[start,end)'text'" and "changed".
struct Recorder : TextControlListener {
    std::vector<std::string> events;
    int selectionChanges = 0;
    bool refuse = false;
    bool aboutToChange(const ChangeRequest& request) override;
    void changed(EditOrigin) override { events.push_back("changed"); }
    void selectionChanged() override { ++selectionChanges; }
};

class TextControlBehaviour : public ::testing::TestWithParam<ControlFactory> {
protected:
    std::unique_ptr<TextControl> make(std::string_view text) const { return GetParam().make(text); }
    void checkStorage(const TextControl& control) const {
        if (GetParam().checkStorage)
            GetParam().checkStorage(control);
    }
};

class TextControlEditScript
    : public ::testing::TestWithParam<std::tuple<ControlFactory, EditCase>> {};

std::string factoryName(const ::testing::TestParamInfo<ControlFactory>& info);
std::string
editScriptName(const ::testing::TestParamInfo<std::tuple<ControlFactory, EditCase>>& info);

} // namespace velkor::testing

#define VELKOR_TEXT_CONTROL_BEHAVIOUR(prefix, factory)                                             \
    INSTANTIATE_TEST_SUITE_P(prefix, TextControlBehaviour, ::testing::Values(factory),             \
                             ::velkor::testing::factoryName);                                      \
    INSTANTIATE_TEST_SUITE_P(                                                                      \
        prefix, TextControlEditScript,                                                             \
        ::testing::Combine(::testing::Values(factory),                                             \
                           ::testing::ValuesIn(::velkor::testing::EditCases())),                   \
        ::velkor::testing::editScriptName)
