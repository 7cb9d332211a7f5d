// The value of an expression or operand, as the expression evaluator gives it: a number, an
// address the linker completes, a register, a memory reference with its registers and
// overrides, or a type.
#pragma once

#include "mk/model/symbols.h"
#include "x86/registers.h"

#include <cstdint>

namespace velkor::mk {

using x86::Register;

enum class BaseKind : uint8_t { None, Segment, Group, External };
enum class BytePart : uint8_t { Whole, Low, High };

// The value of an expression or operand. Made and copied at every operand and operator, so its
// members go by size, widest first, leaving no padding.
struct Value {
    int64_t number = 0;
    Symbol* frame = nullptr;        // SEGNAME: or GROUPNAME: override
    Symbol* symbol = nullptr;       // the named symbol, for LENGTH/SIZE and forward tests
    Symbol* field = nullptr;        // the structure field applied last, for LENGTH/SIZE
    int base_index = -1;            // segment, group or extern index
    int type = 0;                   // size or kTypeNear/kTypeFar; 0 = none
    BaseKind base = BaseKind::None; // what the linker adds: segment/group/external address
    bool is_base = false;           // a paragraph value (SEG x, a segment or group name)
    bool memory = false;            // a memory reference
    bool brackets = false;
    bool type_explicit = false;    // set by PTR
    bool is_type = false;          // the value is a type (BYTE, NEAR, structure name)
    Register reg = Register::None; // a register operand
    Register base_reg = Register::None;
    Register index_reg = Register::None;
    uint8_t scale = 1;                 // 386 addressing: index_reg times scale
    Register seg_reg = Register::None; // ES: override
    bool offset = false;               // OFFSET applied: an address constant, never memory
    bool short_jump = false;
    bool forward = false;   // uses a symbol not yet defined in this pass
    bool undefined = false; // uses a symbol not defined in any pass so far
    BytePart part = BytePart::Whole;

    bool relocatable() const { return base != BaseKind::None; }
    bool is_constant() const {
        return base == BaseKind::None && !memory && reg == Register::None && !is_base;
    }
};

} // namespace velkor::mk
