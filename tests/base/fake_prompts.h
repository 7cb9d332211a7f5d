// A UserPrompts that records each notice and answers the large-file question
// as told.
#pragma once

#include "base/user_prompts.h"

#include <gmock/gmock.h>

namespace velkor {

class MockPrompts : public UserPrompts {
public:
    MOCK_METHOD(void, fileNotFound, (), (override));
    MOCK_METHOD(bool, confirmLargeFile, (), (override));
    MOCK_METHOD(void, usingTempName, (), (override));
};

} // namespace velkor
