// What the control families of the PartsEngine library share: the ten-value font of the font
// setters and getters, and the entries built over a family's model lookup (plain field getters,
// typed setter calls, the compare-then-notify store, name and font accessors).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

#include "parts/api/parts_api_common.h"
#include "parts/core/text_decoration.h"

namespace partsapi {

// The font of the ten value slots first..first+9: type, size, colour r, g, b, weight, edge
// colour r, g, b, edge weight. The property's constructor clamps the colours to 0..255.
inline partsengine::CCharSpriteProperty FontFromArgs(const uint64_t* args, int first) {
  return partsengine::CCharSpriteProperty(ArgInt(args, first), ArgInt(args, first + 1),
                                          ArgInt(args, first + 2), ArgInt(args, first + 3),
                                          ArgInt(args, first + 4), ArgFloat(args, first + 5),
                                          ArgFloat(args, first + 9), ArgInt(args, first + 6),
                                          ArgInt(args, first + 7), ArgInt(args, first + 8));
}

// Writes the font into the ten reference slots first..first+9 (the setter's order), or nothing
// at all when any of the ten cells is null.
inline void WriteFontRefs(const uint64_t* args, int first,
                          const partsengine::CCharSpriteProperty& font) {
  int32_t* ints[8] = {ArgIntRef(args, first),     ArgIntRef(args, first + 1),
                      ArgIntRef(args, first + 2), ArgIntRef(args, first + 3),
                      ArgIntRef(args, first + 4), ArgIntRef(args, first + 6),
                      ArgIntRef(args, first + 7), ArgIntRef(args, first + 8)};
  float* weight = ArgFloatRef(args, first + 5);
  float* edgeWeight = ArgFloatRef(args, first + 9);
  if (weight == nullptr || edgeWeight == nullptr) return;
  for (int32_t* cell : ints) {
    if (cell == nullptr) return;
  }
  const int32_t values[8] = {font.type,    font.size,        font.color.r,     font.color.g,
                             font.color.b, font.edgeColor.r, font.edgeColor.g, font.edgeColor.b};
  for (int i = 0; i < 8; ++i) *ints[i] = values[i];
  *weight = font.weight;
  *edgeWeight = font.edgeWeight;
}

namespace control_detail {

// Slot `i` read as a value of type T (int, float or bool; a bool normalised).
template <typename T>
T SlotAs(const uint64_t* args, int i) {
  if constexpr (std::is_same_v<T, bool>) {
    return ArgBool(args, i);
  } else if constexpr (std::is_same_v<T, float>) {
    return ArgFloat(args, i);
  } else {
    static_assert(std::is_same_v<T, int32_t>, "a control slot is an int, a float or a bool");
    return ArgInt(args, i);
  }
}

// Writes a getter's value as the result of the slot kind its type names.
template <typename T>
void ResultOf(uint64_t* result, T value) {
  if constexpr (std::is_same_v<T, bool>) {
    ResultBool(result, value);
  } else if constexpr (std::is_same_v<T, float>) {
    ResultFloat(result, value);
  } else {
    static_assert(std::is_same_v<T, int32_t>, "a control result is an int, a float or a bool");
    ResultInt(result, value);
  }
}

// The value type of a data member pointer.
template <typename>
struct MemberOf;
template <typename C, typename T>
struct MemberOf<T C::*> {
  using Type = T;
};

// Calls a setter with the slots 1..n, each read as its parameter's type.
template <typename>
struct SetterCall;
template <typename C, typename... Params>
struct SetterCall<void (C::*)(Params...)> {
  template <std::size_t... I>
  static void Call(C& model, void (C::*setter)(Params...), const uint64_t* args,
                   std::index_sequence<I...>) {
    (model.*setter)(SlotAs<std::remove_cvref_t<Params>>(args, static_cast<int>(I) + 1)...);
  }
  static void Call(C& model, void (C::*setter)(Params...), const uint64_t* args) {
    Call(model, setter, args, std::index_sequence_for<Params...>());
  }
};

// The value reached from `object` through the member pointers in turn.
template <auto First, auto... Rest, typename Object>
const auto& Follow(const Object& object) {
  if constexpr (sizeof...(Rest) == 0) {
    return object.*First;
  } else {
    return Follow<Rest...>(object.*First);
  }
}

}  // namespace control_detail

// The entries of a control family over its model lookup: `Lookup(number)` gives the model of
// part `number` (made on first use), null for a number below 1. Every entry reads the part
// number from slot 0; without a model a getter gives the neutral result (0, 0.0 or false, or
// nothing for reference slots) and a setter changes nothing. A family sets them in its table:
//   using E = ControlEntries<ButtonModel>;
//   table.Set(kGetButtonTextPos, E::Get<&CGUIButtonModel::textPosition>);
template <auto Lookup>
struct ControlEntries {
  using Model = std::remove_pointer_t<decltype(Lookup(0))>;

  // The result of a plain field, or of a field inside one (Get<&M::frameColor, &Color::r>).
  template <auto... Fields>
  static void Get(uint64_t* args, uint64_t* result) {
    const Model* m = Lookup(ArgInt(args, 0));
    using T = std::remove_cvref_t<decltype(control_detail::Follow<Fields...>(*m))>;
    control_detail::ResultOf<T>(result, m != nullptr ? control_detail::Follow<Fields...>(*m) : T{});
  }

  // Calls the model's setter with slots 1..n (the setter decides what a change is).
  template <auto Setter>
  static void Set(uint64_t* args, uint64_t*) {
    if (Model* m = Lookup(ArgInt(args, 0))) {
      control_detail::SetterCall<decltype(Setter)>::Call(*m, Setter, args);
    }
  }

  // Stores slots 1..n into the plain fields (all of one type) and notifies once, only when one
  // of them differs from the value held.
  template <auto First, auto... Rest>
  static void Store(uint64_t* args, uint64_t*) {
    static_assert((std::is_same_v<decltype(First), decltype(Rest)> && ...));
    using T = typename control_detail::MemberOf<decltype(First)>::Type;
    Model* m = Lookup(ArgInt(args, 0));
    if (m == nullptr) return;
    constexpr T Model::*fields[] = {First, Rest...};
    constexpr int count = static_cast<int>(sizeof...(Rest)) + 1;
    T values[count];
    bool same = true;
    for (int i = 0; i < count; ++i) {
      values[i] = control_detail::SlotAs<T>(args, i + 1);
      same = same && m->*fields[i] == values[i];
    }
    if (same) return;
    for (int i = 0; i < count; ++i) m->*fields[i] = values[i];
    m->NotifyUpdate();
  }

  // A name or text setter over the string in slot 1; a null string changes nothing.
  // (The name and font entries take `auto` member pointers, which may name a member of a base
  // of the model.)
  template <auto Setter>
  static void SetName(uint64_t* args, uint64_t*) {
    static_assert(std::is_invocable_v<decltype(Setter), Model&, const std::string&>);
    std::string name;
    if (!ArgString(args, 1, name)) return;
    if (Model* m = Lookup(ArgInt(args, 0))) (m->*Setter)(name);
  }

  // Writes a string field into the reference string of slot 1.
  template <auto Field>
  static void GetName(uint64_t* args, uint64_t*) {
    static_assert(
        std::is_same_v<std::remove_cvref_t<decltype(std::declval<Model>().*Field)>, std::string>);
    if (const Model* m = Lookup(ArgInt(args, 0))) WriteRefString(args, 1, m->*Field);
  }

  // The font from the ten value slots 1..10 through the model's font setter.
  static void SetFont(uint64_t* args, uint64_t*) {
    if (Model* m = Lookup(ArgInt(args, 0))) m->SetCharSpriteProperty(FontFromArgs(args, 1));
  }

  // The font field into the ten reference slots 1..10, or into none when one is null.
  template <auto Field>
  static void GetFont(uint64_t* args, uint64_t*) {
    static_assert(std::is_same_v<std::remove_cvref_t<decltype(std::declval<Model>().*Field)>,
                                 partsengine::CCharSpriteProperty>);
    if (const Model* m = Lookup(ArgInt(args, 0))) WriteFontRefs(args, 1, m->*Field);
  }
};

}  // namespace partsapi
