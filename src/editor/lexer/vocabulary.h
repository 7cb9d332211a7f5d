// The MASM-dialect vocabulary the editor knows: four fixed word lists
// (directives, instructions, registers, operator words) kept here as data, their
// case-insensitive look-ups, and the token class codes that colouring, case
// switching and the edit assists share. The lists are readable by any other
// consumer (an assembler's keyword checks, help texts) through the arrays.
#pragma once

#include <string_view>

namespace velkor {

// Token classes; the numbers are the codes the editor's bookkeeping stores.
enum TokenKind : int {
    kNoToken = 0,
    kDirectiveToken = 1,
    kRegisterToken = 2,
    kCommentToken = 3,
    kOperatorToken = 4, // an operator word or a run of operator characters
    kNumberToken = 5,
    kStringToken = 6,
    kPlainWordToken = 7, // a word in no list: labels, names, segment names
    kInstructionToken = 9,
};

// Every word is listed once, in upper case; look-ups ignore ASCII case.
inline constexpr std::string_view kDirectiveWords[] = {
    "ASSUME",  "COMMENT", "DB",      "DD",      "DQ",     "DT",     "DW",   "END",    "EQU",
    "EVEN",    "EXTRN",   "GROUP",   "INCLUDE", "LABEL",  "NAME",   "ORG",  "PROC",   "ENDP",
    "PUBLIC",  ".RADIX",  "RECORD",  "SEGMENT", "ENDS",   "STRUC",  "IF",   "ELSE",   "ENDIF",
    "IFE",     "IF1",     "IF2",     "IFDEF",   "IFNDEF", "IFB",    "IFNB", "IFIDN",  "IFDIF",
    "MACRO",   "ENDM",    "PURGE",   "LOCAL",   "REPT",   "IRP",    "IRPC", "EXITM",  ".CREF",
    ".XCREF",  ".LALL",   ".SALL",   ".XALL",   ".LIST",  ".XLIST", "PAGE", "SUBTTL", "TITLE",
    ".LFCOND", ".SFCOND", ".TFCOND",
};

// The byte and word forms of the string instructions (MOVSB, STOSW, ...) are
// deliberately absent: the editor shows them as plain words.
inline constexpr std::string_view kInstructionWords[] = {
    "MOV",   "PUSH",  "POP",    "XCHG",   "IN",   "OUT",  "XLAT", "LEA",  "LDS",  "LES",   "LAHF",
    "SAHF",  "PUSHF", "POPF",   "ADD",    "ADC",  "INC",  "SUB",  "SBB",  "DEC",  "NEG",   "CMP",
    "MUL",   "IMUL",  "DIV",    "IDIV",   "DAA",  "DAS",  "AAA",  "AAS",  "AAM",  "AAD",   "AND",
    "OR",    "NOT",   "XOR",    "TEST",   "SHL",  "SAL",  "SHR",  "SAR",  "ROL",  "ROR",   "RCL",
    "RCR",   "MOVS",  "STOS",   "LODS",   "REP",  "CMPS", "SCAS", "REPE", "REPZ", "REPNE", "REPNZ",
    "JMP",   "JZ",    "JE",     "JNZ",    "JNE",  "JS",   "JNS",  "JO",   "JNO",  "JP",    "JPE",
    "JNP",   "JPO",   "JC",     "JB",     "JNAE", "JNC",  "JNB",  "JAE",  "JBE",  "JNA",   "JNBE",
    "JA",    "JL",    "JNGE",   "JNL",    "JGE",  "JLE",  "JNG",  "JNLE", "JG",   "JCXZ",  "LOOP",
    "LOOPZ", "LOOPE", "LOOPNZ", "LOOPNE", "CALL", "RET",  "INT",  "INTO", "IRET", "CBW",   "CWD",
    "CLC",   "CMC",   "STC",    "CLD",    "STD",  "CLI",  "STI",  "NOP",  "HLT",  "WAIT",  "ESC",
    "LOCK",  "RETF",
};

inline constexpr std::string_view kRegisterWords[] = {
    "AH",  "AL",  "AX", "EAX", "BH",  "BL", "BX", "EBX", "CH",  "CL",  "CX",
    "ECX", "DH",  "DL", "DX",  "EDX", "SP", "BP", "SI",  "DI",  "ESP", "EBP",
    "ESI", "EDI", "CS", "DS",  "SS",  "ES", "IP", "EIP", "PSW", "EFL",
};

inline constexpr std::string_view kOperatorWords[] = {
    "WORD",   "BYTE", "PTR", "DUP",   "TYPE", "SIZE", "LENGTH", "NEAR",  "FAR",  "MOD",
    "OFFSET", "SEG",  "AND", "OR",    "XOR",  "NOT",  "EQ",     "EQU",   "NE",   "LT",
    "GT",     "LE",   "GE",  "SHORT", "THIS", "HIGH", "LOW",    "WIDTH", "MASK",
};

bool IsDirective(std::string_view word);
bool IsInstruction(std::string_view word);
bool IsRegister(std::string_view word);
bool IsOperatorWord(std::string_view word);
// "out" in any case: with a "%" right before it, the %OUT display directive.
bool IsOutWord(std::string_view word);

// The class of a word token. The first list that holds the word decides, in the
// order directive, %OUT, register, instruction, operator word; so EQU is a
// directive, AND/OR/XOR/NOT are instructions, and OUT is one unless written %OUT.
TokenKind ClassifyWord(std::string_view word, bool afterPercent);

} // namespace velkor
