// The application framework's profile: the recent-file list and the bar layout
// (group "General"). It lives apart from the product's settings (CRegistryKey):
// its own registry key on Windows, elsewhere its own file in the text form of
// the settings file (store_format.h). Tests point it at a file of their own.
#pragma once

#include <QSettings>

#include <memory>
#include <string>

namespace velkor {

std::unique_ptr<QSettings> OpenProfile();

void setProfileFile(const std::string& path);
void useDefaultProfile();

} // namespace velkor
