// What the transition effects share to hold their GPU objects: the flat vertex layout, making a
// vertex buffer and letting go of an object.
#pragma once

#include <cstdint>

#include "foundation/ref.h"
#include "render/graph_engine.h"

namespace viewtrans {

// Flat vertices (TransitionVertex): transformed position, colour, texture coordinate.
inline constexpr uint32_t kFlatVertexKinds[3] = {kElementPosition4, kElementColor0,
                                                 kElementTexCoord0};

// A vertex buffer of `count` vertices of the given element kinds (dynamic when the effect
// rewrites it every frame), or null when the count is out of range or the buffer cannot be made.
common::Ref<IVertexBuffer> MakeEffectBuffer(IGraphEngine* renderer, int64_t count,
                                            const uint32_t* kinds, int32_t kindCount, bool dynamic);

}  // namespace viewtrans
