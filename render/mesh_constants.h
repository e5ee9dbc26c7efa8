// The constants of one mesh or shadow-map draw, built from the scene's render parameters, the
// draw's parameters and the shader key: the layouts the mesh and shadow-map shaders read (float k
// at byte 4k of a std140 uniform block).
#pragma once

#include <array>
#include <cstdint>

class IDrawParam;
class IRenderParam;
class IShaderParam;

namespace graphengine {

inline constexpr int32_t kBoneSlots = 128;
using MeshVertexConstants = std::array<float, 1148>;
// The first float of the mesh vertex constants' bone slots: all of them are zero unless the
// shader key asks for skinning (its vertex operation).
inline constexpr int32_t kMeshBoneSlotsAt = 124;
using MeshPixelConstants = std::array<float, 48>;
using ShadowVertexConstants = std::array<float, 1040>;

// False when shadow mode is on without a shadow light, or when skinning is on and a bone list is
// missing, names more than 128 bones or a bone outside the matrix list (nothing is
// written past the slots).
bool MakeMeshVertexConstants(const IRenderParam& render, const IDrawParam& draw,
                             const IShaderParam& shader, MeshVertexConstants& out);
// The floats before the bone slots as MakeMeshVertexConstants makes them, the slots left as they
// are; false when shadow mode is on without a shadow light.
bool MakeMeshVertexHead(const IRenderParam& render, const IDrawParam& draw,
                        const IShaderParam& shader, MeshVertexConstants& out);
// Only the floats of the head that follow the world matrix: the world, view-world and
// projection-view-world matrices, the shadow light's (or the identity) and the screen-texture
// matrix; false when shadow mode is on without a shadow light.
bool MakeMeshVertexMatrices(const IRenderParam& render, const IDrawParam& draw,
                            const IShaderParam& shader, MeshVertexConstants& out);
// alpha_reference is the alpha test's reference as a fraction (0 to 1); specularPower the
// specular table's power.
void MakeMeshPixelConstants(const IRenderParam& render, const IDrawParam& draw,
                            float alpha_reference, float specularPower, MeshPixelConstants& out);
// P V W, then the bones when skinning is on (the same checks as the mesh draw).
bool MakeShadowVertexConstants(const IRenderParam& render, const IDrawParam& draw, bool skinned,
                               ShadowVertexConstants& out);

}  // namespace graphengine
