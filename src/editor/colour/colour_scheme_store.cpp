// The colour scheme's 21 settings values: <stem>col, <stem>bld and <stem>itl of
// each class, read once when a view is created and written whenever a class is
// set, so that after the first start every value exists.
#include "editor/colour/colour_scheme.h"

#include "settings/registry_key.h"

#include <string>

namespace velkor {

namespace {

std::string valueName(std::string_view stem, const char* suffix) {
    return std::string(stem) + suffix;
}

// What the colour dialog can set: a red-green-blue triple and two flags. Any
// other stored number counts as missing, as a value of the wrong type does.
bool isStorable(int colour, int bold, int italic) {
    const auto isFlag = [](int value) { return value == 0 || value == 1; };
    return colour >= 0 && colour <= 0xFFFFFF && isFlag(bold) && isFlag(italic);
}

} // namespace

void ColourScheme::Load() {
    CRegistryKey key;
    if (key.Open() != ERROR_SUCCESS)
        return;
    for (const ColourClassInfo& info : kColourClasses) {
        int colour = 0;
        int bold = 0;
        int italic = 0;
        // A stored colour is not kept when its bold or italic value is missing or
        // any of the three is out of range.
        const bool complete =
            key.GetDword(valueName(info.stem, "col").c_str(), colour) == ERROR_SUCCESS &&
            key.GetDword(valueName(info.stem, "bld").c_str(), bold) == ERROR_SUCCESS &&
            key.GetDword(valueName(info.stem, "itl").c_str(), italic) == ERROR_SUCCESS &&
            isStorable(colour, bold, italic);
        const ColourClass loaded =
            complete ? ColourClass{static_cast<ColourRef>(colour), bold, italic} : info.defaults;
        SetColourClass(info.type, loaded.colour, loaded.bold, loaded.italic);
    }
    key.Close();
}

void ColourScheme::SetColourClass(int type, ColourRef colour, int bold, int italic) {
    const int index = ColourClassIndex(type);
    if (index < 0)
        return;
    CRegistryKey key;
    if (key.Open() != ERROR_SUCCESS)
        return;
    m_classes[index] = {colour, bold, italic};
    const std::string_view stem = kColourClasses[index].stem;
    // A failing write is not reported: the scheme in memory stays in force.
    key.SetDword(valueName(stem, "col").c_str(), static_cast<int>(colour));
    key.SetDword(valueName(stem, "bld").c_str(), bold);
    key.SetDword(valueName(stem, "itl").c_str(), italic);
    key.Close();
}

void ColourScheme::StoreAll() {
    for (int type : {1, 9, 2, 3, 5, 6, 4}) {
        const ColourClass current = m_classes[ColourClassIndex(type)];
        SetColourClass(type, current.colour, current.bold, current.italic);
    }
}

} // namespace velkor
