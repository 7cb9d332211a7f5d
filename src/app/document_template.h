// The one document template: the names of new documents (Pollex1, Pollex2,
// ...), the file filter of the open and save dialogs and the default extension.
#pragma once

#include <string>

namespace velkor {

class DocumentTemplate {
public:
    // The template string, seven fields separated by "\n".
    static constexpr const char* kTemplateString =
        "\nPollex\nPollex\nMASM 文件 (*.asm)\n.asm\nBrannock.Document\nBrannock Document";

    // Field `index` (0 window title, 1 document name, 2 new-file name, 3 filter
    // name, 4 extension, 5 file type id, 6 file type name).
    static std::string field(int index);
    // "MASM 文件 (*.asm)": the name already holds the pattern the dialogs filter on.
    static std::string openFilter() { return field(3); }

    // The title of the next new document: "Pollex1", then "Pollex2", ...
    std::string nextUntitledTitle();

private:
    int m_untitledCount = 0;
};

} // namespace velkor
