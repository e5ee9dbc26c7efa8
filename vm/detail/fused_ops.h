// Superinstructions: short instruction sequences the compiler emits all the time (push a local,
// test it and branch; add a constant; assign and drop the value ...) run as one dispatch.
//
// They live in a shadow opcode table beside the code, one 16-bit entry per code byte: the entry
// at an offset is the opcode found there, or a fused opcode when a known sequence starts there.
// The code itself is never changed, so every code offset (jumps, return addresses, the debugger,
// resume saves) still names an original instruction, and a jump into the middle of a sequence
// runs the original instructions from there. Each fused handler does exactly what its sequence
// does; whenever a check of the sequence would fail (a bad slot index, a short stack, a stack
// that would have to grow) it runs the sequence's first instruction on its own instead, which
// reports or grows exactly as before.
#pragma once

#include <cstdint>
#include <vector>

#include "vm/opcodes.h"

// The fused opcodes, named after the sequences they stand for:
//   L = PUSHLOCALPAGE, G = PUSHGLOBALPAGE, P = PUSH, A = the int comparisons LT GT LTE GTE EQ NE.
// No sequence starts with DG_CALL: JUMP_DG_CALL goes straight on to DG_CALL's own handler.
#define BRELVM_FUSED_OPS(X)                                 \
  X(LADDR)           /* L P i                          */  \
  X(GADDR)           /* G P i                          */  \
  X(LREF)            /* L P i REF                      */  \
  X(GREF)            /* G P i REF                      */  \
  X(LADDR_LREF)      /* L P i L P j REF                */  \
  X(LREF_IFZ)        /* L P i REF IFZ t                */  \
  X(LREF_IFNZ)       /* L P i REF IFNZ t               */  \
  X(LINC)            /* L P i INC                      */  \
  X(LDEC)            /* L P i DEC                      */  \
  X(LINC_JUMP)       /* L P i INC JUMP t               */  \
  X(LDEC_JUMP)       /* L P i DEC JUMP t               */  \
  X(LSET_CONST)      /* L P i P c ASSIGN POP           */  \
  X(LADD_LOCAL)      /* L P i L P j REF PLUSA POP      */  \
  X(LREF_PUSH_PLUS)  /* L P i REF P c PLUS             */  \
  X(LREF_PUSH_MINUS) /* L P i REF P c MINUS            */  \
  X(LREF_PUSH_PLUS_RETURN)  /* L P i REF P c PLUS RETURN */ \
  X(LREF_PUSH_MINUS_RETURN) /* ... MINUS RETURN         */ \
  X(LREF_PUSH_LT_IFZ) /* L P i REF P c A IFZ t         */  \
  X(LREF_PUSH_GT_IFZ)                                      \
  X(LREF_PUSH_LTE_IFZ)                                     \
  X(LREF_PUSH_GTE_IFZ)                                     \
  X(LREF_PUSH_EQ_IFZ)                                      \
  X(LREF_PUSH_NE_IFZ)                                      \
  /* The global forms of the local ones above, for loops over globals: */ \
  X(GADDR_GREF)      /* G P i G P j REF                */  \
  X(GREF_IFZ)        /* G P i REF IFZ t                */  \
  X(GREF_IFNZ)       /* G P i REF IFNZ t               */  \
  X(GINC)            /* G P i INC                      */  \
  X(GDEC)            /* G P i DEC                      */  \
  X(GINC_JUMP)       /* G P i INC JUMP t               */  \
  X(GDEC_JUMP)       /* G P i DEC JUMP t               */  \
  X(GSET_CONST)      /* G P i P c ASSIGN POP           */  \
  X(GADD_GLOBAL)     /* G P i G P j REF PLUSA POP      */  \
  X(GREF_PUSH_PLUS)  /* G P i REF P c PLUS             */  \
  X(GREF_PUSH_MINUS) /* G P i REF P c MINUS            */  \
  X(GREF_PUSH_LT_IFZ) /* G P i REF P c A IFZ t         */  \
  X(GREF_PUSH_GT_IFZ)                                      \
  X(GREF_PUSH_LTE_IFZ)                                     \
  X(GREF_PUSH_GTE_IFZ)                                     \
  X(GREF_PUSH_EQ_IFZ)                                      \
  X(GREF_PUSH_NE_IFZ)                                      \
  X(PUSH_CALL)       /* P c CALLFUNC f                 */  \
  X(LREF_RETURN)     /* L P i REF RETURN               */  \
  X(PLUS_RETURN)     /* PLUS RETURN                    */  \
  X(PUSH_REF)        /* P i REF                        */  \
  X(PUSH_INC)        /* P i INC                        */  \
  X(PUSH_DEC)        /* P i DEC                        */  \
  X(ASSIGN_POP)      /* ASSIGN POP                     */  \
  X(PLUSA_POP)       /* PLUSA POP                      */  \
  X(MINUSA_POP)      /* MINUSA POP                     */  \
  X(PUSH_PLUS)       /* P c PLUS                       */  \
  X(PUSH_MINUS)      /* P c MINUS                      */  \
  X(PUSH_MUL)        /* P c MUL                        */  \
  X(PUSH_LT)         /* P c LT (and so on)             */  \
  X(PUSH_GT)                                               \
  X(PUSH_LTE)                                              \
  X(PUSH_GTE)                                              \
  X(PUSH_EQ)                                               \
  X(PUSH_NE)                                               \
  X(LT_IFZ)          /* A IFZ t                        */  \
  X(GT_IFZ)                                                \
  X(LTE_IFZ)                                               \
  X(GTE_IFZ)                                               \
  X(EQ_IFZ)                                                \
  X(NE_IFZ)                                                \
  X(PUSH_LT_IFZ)     /* P c A IFZ t                    */  \
  X(PUSH_GT_IFZ)                                           \
  X(PUSH_LTE_IFZ)                                          \
  X(PUSH_GTE_IFZ)                                          \
  X(PUSH_EQ_IFZ)                                           \
  X(PUSH_NE_IFZ)                                           \
  X(JUMP_DG_CALL)    /* JUMP t, with DG_CALL at t      */  \
  X(DG_BEGIN_CALL)   /* DG_CALLBEGIN d DG_CALL d e     */  \
  X(LREF_DG_CALL)    /* L P i REF DG_CALLBEGIN d DG_CALL d e */ \
  X(GREF_DG_CALL)    /* G P i REF DG_CALLBEGIN d DG_CALL d e */ \
  /* The same for a delegate type of a known shape (see DelegateCallClass): An = n argument */ \
  /* words, Rw = w return words. The order within each group follows the class number.  */ \
  X(JUMP_DG_CALL_A0R0) X(JUMP_DG_CALL_A0R1)                \
  X(JUMP_DG_CALL_A1R0) X(JUMP_DG_CALL_A1R1)                \
  X(JUMP_DG_CALL_A2R0) X(JUMP_DG_CALL_A2R1)                \
  X(DG_BEGIN_CALL_A0) X(DG_BEGIN_CALL_A1) X(DG_BEGIN_CALL_A2) \
  X(LREF_DG_CALL_A0) X(LREF_DG_CALL_A1) X(LREF_DG_CALL_A2)    \
  X(GREF_DG_CALL_A0) X(GREF_DG_CALL_A1) X(GREF_DG_CALL_A2)

namespace brelvm::fused {

// kOpcodeLimit itself is the entry of every undefined opcode value; the fused opcodes follow it.
enum : uint16_t {
  kUndefinedEntry = kOpcodeLimit,
#define BRELVM_FUSED_ENUM(name) k##name,
  BRELVM_FUSED_OPS(BRELVM_FUSED_ENUM)
#undef BRELVM_FUSED_ENUM
      kFusedEnd
};

// Entries of the dispatch label table: the 259 opcodes, the undefined entry, the fused opcodes.
inline constexpr uint32_t kLabelCount = kFusedEnd;

// The delegate types whose calls have handlers with their word counts built in: at most two
// argument words and at most one return word, arguments the loop reads in place (no strings).
// The class is 1 + 2 * argument words + return words for those, 0 for every other type.
constexpr uint8_t kNoDelegateCallClass = 0;
constexpr uint8_t DelegateCallClass(uint32_t argument_words, uint32_t return_words) {
  return argument_words <= 2 && return_words <= 1
             ? uint8_t(1 + 2 * argument_words + return_words)
             : kNoDelegateCallClass;
}

// The shadow opcode table of a code image of `code_size` bytes, followed by `guard_size` bytes of
// padding (which get the undefined entry). Entries for opcode values above 258 become
// kOpcodeLimit, so the dispatch needs no range check. `delegate_classes` holds the class of each
// delegate type (DelegateCallClass); without it the delegate calls get their general forms.
std::vector<uint16_t> BuildFastOpcodes(const uint8_t* code, uint32_t code_size,
                                       uint32_t guard_size,
                                       const std::vector<uint8_t>& delegate_classes = {});

}  // namespace brelvm::fused
