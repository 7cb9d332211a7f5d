// The assembler's message table: every error (A2nnn) and warning (A4nnn) with its number and
// wording, numbered and worded in the tradition of the classic 16-bit assemblers so that students
// can look them up in their textbooks. Texts with %s or %d take one argument.
#pragma once

#include <string>
#include <string_view>

namespace velkor::mk {

enum class Msg {
    BlockNesting,
    ExtraCharacters,
    RegisterAlreadyDefined,
    UnknownTypeSpecifier,
    RedefinitionOfSymbol,
    SymbolMultidefined,
    PhaseError,
    SymbolNotDefined,
    SyntaxError,
    TypeIllegal,
    GroupNameUnique,
    IllegalPublic,
    SymbolDifferentKind,
    ReservedWord,
    ForwardReferenceIllegal,
    OperandMustBeRegister,
    WrongRegisterType,
    OperandMustBeSegmentOrGroup,
    OperandMustBeTypeSpecifier,
    SegmentParametersChanged,
    ImproperAlignCombine,
    OperandExpected,
    OperatorExpected,
    DivisionByZero,
    NegativeShiftCount,
    OperandTypesMustMatch,
    IllegalUseOfExternal,
    OperandMustHaveSize,
    MustBeStructureFieldName,
    LeftOperandMustHaveSegment,
    OneOperandMustBeConstant,
    OperandsInSameSegment,
    ConstantExpected,
    OperandMustHaveSegment,
    MultipleBaseRegisters,
    MultipleIndexRegisters,
    MustBeIndexOrBase,
    IllegalUseOfRegister,
    ValueOutOfRange,
    ImproperOperandType,
    JumpOutOfRange,
    IllegalSizeForOperand,
    ImproperUseOfSegmentRegister,
    MissingCs,
    NearJumpToDifferentCs,
    MustHaveInstructionAfterPrefix,
    CannotOverrideEs,
    CannotAddressWithSegmentRegister,
    MustBeInSegmentBlock,
    IllegalDupCount,
    MustBeRecordOrField,
    SymbolAlreadyExternal,
    DupNestingTooDeep,
    TooManyInitialValues,
    DirectiveIllegalInStructure,
    CircularEquChain,
    NoEndDirective,
    DataWithoutSegment,
    OpenSegments,
    OpenProcedures,
    InstructionNeedsLaterCpu,
    ExpressionTooComplex,
    LineTooLong,
    UnknownMnemonic,
    ImmediateModeIllegal,
    StartAddressMustBeCode,
    TooManySymbols,
    ModelRequired,
    UnknownMemoryModel,
    ForcedError,
    ForcedErrorZero,
    ForcedErrorNonZero,
    ForcedErrorUndefined,
    ForcedErrorDefined,
    ForcedErrorBlank,
    ForcedErrorNotBlank,
    ForcedErrorIdentical,
    ForcedErrorDifferent,
    ConditionalWithoutIf,
    OpenConditional,
    CannotOpenInclude,
    IncludeTooDeep,
    IncludeTooLarge,
    UnsupportedOption,
    Use32Unsupported,
    MixedAddressSizes,
    IllegalScaleFactor,
    MacroNestingTooDeep,
    MacroExpansionTooLarge,
    TooManyArguments,
    MissingRequiredArgument,
    EndmWithoutBlock,
    OutsideMacro,
    BlockNotClosed,
    InvalidMacroParameter,
    NotAMacro,
    LocalNotFirst,
    // Warnings
    WarnExtraCharacters,
    WarnJumpExtended,
    Count,
};

struct MessageInfo {
    int number; // 2000-2999 errors, 4000-4999 warnings
    const char* text;
};

const MessageInfo& message_info(Msg m);
bool is_warning(Msg m);
// "error A2009: Symbol not defined (FOO)" (without file and line).
std::string format_message(Msg m, std::string_view argument = {});

} // namespace velkor::mk
