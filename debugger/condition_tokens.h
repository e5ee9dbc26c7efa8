// The node classes of a parsed breakpoint condition. Every node owns its operands. Leaves
// (literals, NULL, names, parenthesised parts) have priority 0; member access and subscripts 20;
// prefix operators and casts 30; the two-operand operators from 50 ("*") to 140 ("||"); the
// conditional 150.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

#include "debugger/condition.h"

namespace xvanalysis {

using BinaryOperation = CTokenResult (CTokenResult::*)(const CTokenResult&) const;
using UnaryOperation = CTokenResult (CTokenResult::*)() const;

// Priority 0, no operands: a leaf followed by anything but an operator is two operands in a row.
class CLeafToken : public IToken {
 public:
  int32_t GetPriority() const override { return 0; }

 protected:
  TokenPtr LinkNext(TokenPtr self, TokenPtr next) override;
};

// int32_t (integer and character literals), float, bool or std::string.
template <class T>
class CValueLiteralToken : public CLeafToken {
 public:
  explicit CValueLiteralToken(T value) : value_(std::move(value)) {}
  void Evaluate(CTokenResult& out, IVariableResolver*) const override {
    if constexpr (std::is_same_v<T, bool>) {
      out = CTokenResult::Bool(value_);
    } else if constexpr (std::is_same_v<T, float>) {
      out = CTokenResult::Float(value_);
    } else if constexpr (std::is_same_v<T, std::string>) {
      out = CTokenResult::String(value_);
    } else {
      out = CTokenResult::Int(value_);
    }
  }
  const T& GetValue() const { return value_; }

 private:
  T value_;
};

class CNullToken : public CLeafToken {
 public:
  void Evaluate(CTokenResult& out, IVariableResolver*) const override {
    out = CTokenResult::Null();
  }
};

class CVariableToken : public CLeafToken {
 public:
  explicit CVariableToken(std::string name) : name_(std::move(name)) {}
  // Without a VM the result is empty and carries only the name.
  void Evaluate(CTokenResult& out, IVariableResolver* vm) const override;
  const std::string& GetName() const { return name_; }

 private:
  std::string name_;
};

class CParenthesisToken : public CLeafToken {
 public:
  explicit CParenthesisToken(TokenPtr inner) : inner_(std::move(inner)) { UpdateHeight(); }
  void Evaluate(CTokenResult& out, IVariableResolver* vm) const override;

 protected:
  void UpdateHeight() override { height_ = HeightOf(inner_) + 1; }

 private:
  TokenPtr inner_;
};

// Two operand slots linked by CTokenAnalyser::LinkToken.
class CTwoOperandToken : public IToken {
 protected:
  TokenPtr LinkNext(TokenPtr self, TokenPtr next) override {
    return CTokenAnalyser::LinkToken(std::move(self), std::move(next), &left_, &right_);
  }
  void UpdateHeight() override;
  // False (and `out` invalid) when an operand node is missing.
  bool EvaluateOperands(CTokenResult& left, CTokenResult& right, CTokenResult& out,
                        IVariableResolver* vm) const;

  TokenPtr left_;
  TokenPtr right_;
};

template <BinaryOperation Op, int32_t Priority>
class CBinaryOperatorToken : public CTwoOperandToken {
 public:
  int32_t GetPriority() const override { return Priority; }
  void Evaluate(CTokenResult& out, IVariableResolver* vm) const override {
    CTokenResult left;
    CTokenResult right;
    if (!EvaluateOperands(left, right, out, vm)) return;
    out = (left.*Op)(right);
  }
};

// "%": the remainder of two integers, or a format text applied to a value.
class CModulusToken : public CTwoOperandToken {
 public:
  int32_t GetPriority() const override { return 50; }
  void Evaluate(CTokenResult& out, IVariableResolver* vm) const override;
};

// "===" (Same 1) and "!==" (Same 0).
template <int Same>
class CRefCompareToken : public CTwoOperandToken {
 public:
  int32_t GetPriority() const override { return 90; }
  void Evaluate(CTokenResult& out, IVariableResolver* vm) const override {
    CTokenResult left;
    CTokenResult right;
    if (!EvaluateOperands(left, right, out, vm)) return;
    if (!left.IsReference()) {
      out.Reset();
      return;
    }
    const int same = left.IsSameReference(right);
    if (same < 0) {
      out.Reset();
      return;
    }
    out = CTokenResult::Bool(Same != 0 ? same == 1 : same == 0);
  }
};

// ".": a member of a struct value, named by the right operand.
class CDotOperatorToken : public CTwoOperandToken {
 public:
  int32_t GetPriority() const override { return 20; }
  void Evaluate(CTokenResult& out, IVariableResolver* vm) const override;
};

// "[" index "]" after an array; the reader fills the index.
class CArraySubscriptToken : public IToken {
 public:
  explicit CArraySubscriptToken(TokenPtr index) : index_(std::move(index)) { UpdateHeight(); }
  int32_t GetPriority() const override { return 20; }
  void Evaluate(CTokenResult& out, IVariableResolver* vm) const override;

 protected:
  TokenPtr LinkNext(TokenPtr self, TokenPtr next) override {
    return CTokenAnalyser::LinkToken(std::move(self), std::move(next), &array_, nullptr);
  }
  void UpdateHeight() override;

 private:
  TokenPtr array_;
  TokenPtr index_;
};

// condition "?" then ":" else; the reader fills the then-branch.
class CConditionalToken : public IToken {
 public:
  explicit CConditionalToken(TokenPtr thenBranch) : then_(std::move(thenBranch)) { UpdateHeight(); }
  int32_t GetPriority() const override { return 150; }
  void Evaluate(CTokenResult& out, IVariableResolver* vm) const override;

 protected:
  TokenPtr LinkNext(TokenPtr self, TokenPtr next) override {
    return CTokenAnalyser::LinkToken(std::move(self), std::move(next), &condition_, &else_);
  }
  void UpdateHeight() override;

 private:
  TokenPtr condition_;
  TokenPtr then_;
  TokenPtr else_;
};

// Prefix operators and casts: priority 30, one operand that follows.
class CPrefixToken : public IToken {
 public:
  int32_t GetPriority() const override { return 30; }

 protected:
  TokenPtr LinkNext(TokenPtr self, TokenPtr next) override;
  void UpdateHeight() override { height_ = HeightOf(operand_) + 1; }
  // The operand's value into `value`; false, with `out` made invalid, where there is no operand.
  bool EvaluateOperand(CTokenResult& value, CTokenResult& out, IVariableResolver* vm) const {
    if (!operand_) {
      out.Reset();
      return false;
    }
    operand_->Evaluate(value, vm);
    return true;
  }

  TokenPtr operand_;
};

template <UnaryOperation Op>
class CUnaryOperatorToken : public CPrefixToken {
 public:
  void Evaluate(CTokenResult& out, IVariableResolver* vm) const override {
    CTokenResult value;
    if (EvaluateOperand(value, out, vm)) out = (value.*Op)();
  }
};

// "int" (10), "float" (11), "string" (12) and "bool" (47).
template <int32_t TypeCode>
class CCastToken : public CPrefixToken {
 public:
  void Evaluate(CTokenResult& out, IVariableResolver* vm) const override {
    CTokenResult value;
    if (EvaluateOperand(value, out, vm)) out = Cast(value);
  }

 private:
  static CTokenResult Cast(const CTokenResult& v) {
    if constexpr (TypeCode == 10) {
      if (v.IsInt() || v.IsFloat()) return CTokenResult::Int(v.GetInt());
    } else if constexpr (TypeCode == 11) {
      if (v.IsFloat() || (v.IsInt() && !v.IsBool())) return CTokenResult::Float(v.GetFloat());
    } else if constexpr (TypeCode == 12) {
      if (v.IsInt() || v.IsFloat() || v.IsString()) return CTokenResult::String(v.ToString());
    } else {
      if (v.IsInt()) return CTokenResult::Bool(v.GetInt() != 0);
    }
    return {};
  }
};

}  // namespace xvanalysis
