// Our GLSL for the 3D passes: the mesh and shadow-map shaders (one source per stage, specialised by
// the option defines decoded from the shader number) and the full-screen filters (one vertex
// shader, a pixel shader per filter file). They stand in for the compiled shaders a game's
// archive would hold; render/README.md says what they shade.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace graphengined3d11 {

// The text of a shader number as an archive entry: the stage line, "#version 330 core", the
// number's option defines, SHADER_NUMBER, then `body`.
std::string Make3DShaderText(uint32_t number, bool vertexStage, std::string_view body);

// The built-in shader of a number, as Make3DShaderText gives it; false for a number that has
// none (an unknown kind or filter index).
bool GetBuiltin3DShaderText(uint32_t number, bool vertexStage, std::string& out);

}  // namespace graphengined3d11
