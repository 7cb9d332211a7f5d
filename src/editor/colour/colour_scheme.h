// ColourScheme: the text colour and bold/italic flags of the seven token
// classes of one editor view, addressed by the token class codes. A view loads
// its scheme from the settings store once, when it is created (Load), and every
// SetColourClass writes the class back; ColourClassFormat turns a class into the
// character format the colouring engine applies.
#pragma once

#include "editor/char_format.h"

#include <optional>
#include <string_view>

namespace velkor {

struct ColourClass {
    ColourRef colour = 0;
    int bold = 0;   // non-zero: bold
    int italic = 0; // non-zero: italic

    friend bool operator==(const ColourClass&, const ColourClass&) = default;
};

// One row per class, in the order in which the scheme is loaded.
struct ColourClassInfo {
    int type;              // token class code (1 directive, 9 instruction, ...)
    std::string_view stem; // settings values are <stem>col, <stem>bld, <stem>itl
    std::string_view label;
    ColourClass defaults;
};

inline constexpr ColourClassInfo kColourClasses[] = {
    {1, "keyword", "伪操作指令", {rgb(0, 0, 255), 0, 0}},
    {9, "const", "汇编指令", {rgb(0, 128, 0), 0, 0}},
    {2, "register", "寄存器", {rgb(0, 192, 0), 1, 0}},
    {3, "comment", "注释", {rgb(128, 128, 128), 0, 0}},
    {4, "operator", "操作符", {rgb(0, 128, 128), 0, 0}},
    {5, "number", "数字", {rgb(255, 0, 0), 0, 0}},
    {6, "string", "字符串", {rgb(128, 0, 128), 0, 1}},
};
inline constexpr int kColourClassCount = 7;

// The index of a type code in kColourClasses, or -1 for a code that names no class.
int ColourClassIndex(int type);

// The format of a class: its colour, bold and italic, always protected. Face,
// size and character set are left to the base format.
CharFormat ColourClassFormat(const ColourClass& colourClass);

class ColourScheme {
public:
    ColourScheme(); // every class at its defaults

    // Reads the 21 settings values; a class with any of its three values
    // missing takes its defaults. Every class is then written back, so all
    // values exist afterwards. Without a settings store nothing changes.
    void Load();

    // Stores the triple of class `type` and writes its col, bld and itl values.
    // If the store cannot be opened nothing is stored; unknown types are ignored.
    void SetColourClass(int type, ColourRef colour, int bold, int italic);
    // Writes all seven classes back (the order the colour command uses).
    void StoreAll();

    std::optional<ColourClass> GetColourClass(int type) const;
    // Direct access for the colour dialog, which edits the triples in place;
    // nullptr for an unknown type.
    ColourClass* colourClass(int type);

private:
    ColourClass m_classes[kColourClassCount];
};

} // namespace velkor
