// The shader keyword texts of the engine's data as the shader tests and
// the shader-script fuzz harness plant them (the game's own spelling is not
// needed: the parser reads whatever lies at each address).
#pragma once

#include <utility>

#include "cpu/guest.h"

namespace engine::fuzz_texts {

inline constexpr std::pair<guest::Address, const char*> kShaderWords[] = {
    // shader level
    {0x4f9008, "qer"}, {0x4f8ffc, "surfaceparm"}, {0x4f8fec, "skip_a"}, {0x4f8fdc, "skip_b"}, {0x4f8fcc, "skip_c"},
    {0x4f8fbc, "skip_d"}, {0x4f8fb0, "sunlight"}, {0x4f8fa8, "light"}, {0x4f8f98, "deformVertexes"},
    {0x4f8f8c, "tessSize"}, {0x4f8f7c, "distance"}, {0x4ee6bc, "nomipmaps"}, {0x4ee6b0, "nopicmip"},
    {0x4f95b4, "fullprec"}, {0x4f8f38, "polygonOffset"}, {0x4f8f28, "mirror"}, {0x4f8f1c, "fogparms"},
    {0x4f8ec4, "wavy"}, {0x4f88dc, "portal"}, {0x4f8eb8, "skyparms"}, {0x4f8eac, "overlay"}, {0x4f8ea4, "ignore"},
    {0x4f8e98, "blendmode"}, {0x4f8e5c, "none"}, {0x4f8e48, "alpha"}, {0x4f8e34, "add"}, {0x4f8e28, "mult"},
    {0x4f8e1c, "scale"}, {0x4f8de0, "cull"}, {0x4de680, "none"}, {0x4f8da8, "disable"}, {0x4f8da0, "both"},
    {0x4f8d98, "back"}, {0x4f8d8c, "backside"}, {0x4f8d80, "front"}, {0x4f8d48, "fogonly"}, {0x4f8d40, "sort"},
    {0x4f8d3c, "if"}, {0x4f8cb8, "endif"}, {0x4f8d34, "mtex"}, {0x4f8d2c, "no_mtex"}, {0x4dfaf8, "1"},
    // stages
    {0x4ec8e0, "map"}, {0x4f95a8, "$whiteimage"}, {0x4f959c, "$lightmap"}, {0x4f9590, "clampmap"},
    {0x4f9588, "animMap"}, {0x4f957c, "animMapOnce"}, {0x4f9570, "alphaFunc"}, {0x4f956c, "GT0"},
    {0x4f9564, "LT128"}, {0x4f955c, "GE128"}, {0x4f9518, "depthFunc"}, {0x4f9510, "lequal"}, {0x4f9508, "equal"},
    {0x4f94d0, "detail"}, {0x4f94c4, "blendFunc"}, {0x4e4d1c, "add"}, {0x4f94bc, "filter"}, {0x4f94b4, "blend"},
    {0x4f9478, "rgbGen"}, {0x4f9350, "alphaGen"}, {0x4f91b8, "tcGen"}, {0x4f91b0, "texgen"}, {0x4f91a8, "tcMod"},
    {0x4f919c, "depthWrite"}, {0x4f9190, "depthMask"}, {0x4f9184, "nodepthtest"}, {0x4f9178, "nextbundle"},
    {0x4f9168, "bundleflag"}, {0x4f9438, "wave"}, {0x4f942c, "constWave"}, {0x4f9420, "identity"},
    {0x4f940c, "identityLighting"}, {0x4e0f14, "twod"}, {0x4f9404, "entity"}, {0x4f93f8, "entityColor"},
    {0x4f93e8, "oneMinusEntity"}, {0x4f93e0, "vertex"}, {0x4f93d4, "vertexColor"}, {0x4f93c8, "exactVertex"},
    {0x4f93b8, "lightingDiffuse"}, {0x4f93a8, "oneMinusVertex"}, {0x4f93a0, "const"}, {0x4f9394, "constant"},
    {0x4f9300, "lightingSpecular"}, {0x4f92a4, "dot"}, {0x4f9298, "oneMinusDot"}, {0x4f928c, "skyAlpha"},
    {0x4f9278, "oneMinusSkyAlpha"}, {0x4f912c, "environment"}, {0x4f9120, "lightmap"}, {0x4f9118, "base"},
    {0x4f9110, "texture"}, {0x4f9108, "vector"}, {0x4df728, " "},
    // blend factors
    {0x4f5828, "GL_ONE"}, {0x4f5820, "GL_ZERO"}, {0x4f57e0, "GL_DST_COLOR"}, {0x4f57f0, "GL_ONE_MINUS_DST_COLOR"},
    {0x4f5830, "GL_SRC_ALPHA"}, {0x4f5808, "GL_ONE_MINUS_SRC_ALPHA"}, {0x4f57d0, "GL_DST_ALPHA"},
    {0x4f965c, "GL_ONE_MINUS_DST_ALPHA"}, {0x4f9644, "GL_SRC_ALPHA_SATURATE"}, {0x4f968c, "GL_SRC_COLOR"},
    {0x4f9674, "GL_ONE_MINUS_SRC_COLOR"},
    // parameters
    {0x4f9800, "sin"}, {0x4f97f8, "square"}, {0x4f97ec, "triangle"}, {0x4f97e0, "sawtooth"},
    {0x4f97d0, "inversesawtooth"}, {0x4f97c8, "noise"}, {0x4f9754, "$m"}, {0x4f96d8, "random"},
    {0x4f9a74, "turb"}, {0x4dee60, "scale"}, {0x4f99dc, "scroll"}, {0x4f99a0, "stretch"}, {0x4f9994, "transform"},
    {0x4f9958, "rotate"}, {0x4de844, "offset"}, {0x4f98e4, "entityTranslate"}, {0x4f98d8, "shift"},
    {0x4f98a4, "tile"}, {0x4f9be0, "autosprite"}, {0x4f9bd4, "autosprite2"}, {0x4f9bc8, "projected"},
    {0x4f9bc0, "text"}, {0x4f9bb8, "bulge"}, {0x4f9b28, "normal"}, {0x4deedc, "move"}, {0x4f9c90, "-"},
    {0x4f9c84, "%s_%s"},
    // lookup, start-up and the list
    {0x4f71b4, ".tga"}, {0x4f9edc, "scripts"}, {0x4dfa20, ".shader"}, {0x4f9ed0, "scripts/%s"},
    {0x4f9e7c, "<default>"}, {0x4f9e74, "<white>"}, {0x4f9e60, "<third>"}, {0x4f8878, "precache.txt"},
    {0x4f9efc, "flareShader"}, {0x4f9e5c, "L "}, {0x4f9e58, "  "}, {0x4f9e50, "    "}, {0x4f9e40, "%s%s "},
    {0x4f9e4c, "A"}, {0x4e0800, "M"}, {0x4f9e3c, "D "}, {0x4f9e34, "gen "}, {0x4f9e2c, "sky "},
    {0x4f9e24, "lmap "}, {0x4f9e1c, "vcol "}, {0x4f9e14, "? "}, {0x4f9e00, "%s (default)\n"}, {0x4f9df8, "%s\n"},
};

}  // namespace engine::fuzz_texts
