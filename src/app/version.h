// The program's version, in the one place every window and option that shows
// it reads it from.
#pragma once

namespace velkor {

// As the window title and the About box show it.
inline constexpr const char* kVersionLabel = "测试版1.0";
// As a command line shows it.
inline constexpr const char* kVersionNumber = "1.0";

} // namespace velkor
