// The colour scheme in memory: defaults, access by type code, and the mapping
// of a class to a character format. Reading and writing the settings store is
// in colour_scheme_store.cpp, so the colouring engine needs no store.
#include "editor/colour/colour_scheme.h"

namespace velkor {

int ColourClassIndex(int type) {
    for (int i = 0; i < kColourClassCount; ++i)
        if (kColourClasses[i].type == type)
            return i;
    return -1;
}

CharFormat ColourClassFormat(const ColourClass& colourClass) {
    CharFormat format;
    format.mask = CFM_COLOR | CFM_BOLD | CFM_ITALIC;
    format.effects = CFE_PROTECTED;
    if (colourClass.bold != 0)
        format.effects |= CFE_BOLD;
    if (colourClass.italic != 0)
        format.effects |= CFE_ITALIC;
    format.colour = colourClass.colour;
    return format;
}

ColourScheme::ColourScheme() {
    for (int i = 0; i < kColourClassCount; ++i)
        m_classes[i] = kColourClasses[i].defaults;
}

std::optional<ColourClass> ColourScheme::GetColourClass(int type) const {
    const int index = ColourClassIndex(type);
    if (index < 0)
        return std::nullopt;
    return m_classes[index];
}

ColourClass* ColourScheme::colourClass(int type) {
    const int index = ColourClassIndex(type);
    return index < 0 ? nullptr : &m_classes[index];
}

} // namespace velkor
