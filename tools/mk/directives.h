// The directive words the assembler knows, as a table: each word, its meaning, and whether it
// takes a name before it (DB, SEGMENT, PROC ...). The statement parser and, later, the IDE's
// colouring read this one list.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace velkor::mk {

enum class Directive : uint8_t {
    Db,
    Dw,
    Dd,
    Dq,
    Dt,
    Equ,
    Segment,
    Ends,
    Proc,
    Endp,
    Label,
    Group,
    Struc,
    Record,
    Assume,
    Org,
    Even,
    Align,
    Public,
    Extrn,
    End,
    Name,
    Title,
    Subttl,
    Page,
    Comment,
    Radix,
    Cpu8086,
    Cpu186,
    Cpu286,
    Cpu386,
    Coprocessor,
    Listing,
    Model,
    SimplifiedSegment, // .CODE .DATA .DATA? .CONST .FARDATA .FARDATA? .STACK
    Startup,
    Exit,
    Option,
    Dosseg,
    IncludeLib,
    Echo,
    TextEqu,
    ControlFlow, // .IF .ELSEIF .ELSE .ENDIF .WHILE .ENDW .REPEAT .UNTIL[CXZ] .BREAK .CONTINUE
    Macro,
    Endm,
    Local,
    Rept,
    Irp,  // IRP and FOR
    Irpc, // IRPC and FORC
    While,
    Exitm,
    Purge,
};

enum class NameUse : uint8_t {
    None,     // no name before the word
    Optional, // DB: a variable name may stand before it
    Required, // SEGMENT, PROC, EQU: the name is the subject
};

struct DirectiveInfo {
    std::string_view word;
    Directive directive;
    NameUse name;
};

std::span<const DirectiveInfo> directive_table();
// Words a listing directive happens to spell (NAME, TITLE, SUBTTL, PAGE) stay usable as data
// names, as students write them, and so do FOR and FORC, which older programs use as labels;
// the other directive words are reserved.
bool usable_as_name(const DirectiveInfo& info);
// The row of a directive word in any letter case; null for other words.
const DirectiveInfo* find_directive(std::string_view word);

} // namespace velkor::mk
