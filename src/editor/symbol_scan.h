// Symbol scan: finds the labels, procedures and variables a source defines by
// looking at the first two blank-separated words of each line, and the sink
// (the navigation tree) that receives them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velkor {

class TextControl;

enum SymbolKind : int { SK_VARIABLE = 1, SK_PROCEDURE = 2, SK_LABEL = 3 };
enum VariableType : int { VT_DB = 0, VT_DW = 1, VT_DD = 2, VT_DQ = 3, VT_DT = 4, VT_EQU = 5 };

struct Symbol {
    int kind = 0;
    std::string name;
    int type = 0;
    friend bool operator==(const Symbol&, const Symbol&) = default;
};

// What the scan, the edit assists and the skeleton generator tell the tree.
class SymbolSink {
public:
    virtual ~SymbolSink() = default;
    virtual void ResetSymbols() = 0;
    virtual void AddSymbol(int kind, const std::string& name, int type) = 0;
    virtual void ExpandGroups(int which) = 0;
    virtual void DeleteSelectedSymbol() = 0;
};

// n == 1: the first word of the line; any other n: the second. Words are runs of
// bytes other than blank, tab, CR and LF.
std::string GetWord(std::string_view line, int n);

// The definition keyword rule: "proc" makes a procedure, "db" to "dt" and "equ"
// a variable of that type (any case); any other word defines nothing.
bool DefinitionFromKeyword(std::string_view keyword, const std::string& name, Symbol& out);

// The definition a single line makes, if any.
bool ScanLine(std::string_view line, Symbol& out);

// Every definition of the text, line by line, in order.
std::vector<Symbol> ScanSymbols(const TextControl& control);

} // namespace velkor
