// The program's version, kept in this one place: CMakeLists.txt reads kVersion
// for the project (and so for the package), the program prints it for
// --version, and the window title and the About box show kVersionLabel.
#pragma once

namespace velkor {

inline constexpr const char* kVersion = "1.0.0";
// The version as the interface shows it (a test release).
inline constexpr const char* kVersionLabel = "测试版1.0";

} // namespace velkor
