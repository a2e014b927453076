// The helper library in one include: matrices, textures from files and memory, the sprite, the
// font, render-to-surface, surface saving, .x meshes and the vertex-shader assembler.
#pragma once
#include "platform/d3dx/font.h"
#include "platform/d3dx/math.h"
#include "platform/d3dx/mesh.h"
#include "platform/d3dx/render_to_surface.h"
#include "platform/d3dx/shader_assembler.h"
#include "platform/d3dx/sprite.h"
#include "platform/d3dx/surface_io.h"
#include "platform/d3dx/texture.h"
