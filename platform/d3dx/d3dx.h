// The helper library in one include: matrices, textures from files and memory, the sprite, the
// font, render-to-surface and surface saving.
#pragma once
#include "platform/d3dx/font.h"
#include "platform/d3dx/math.h"
#include "platform/d3dx/render_to_surface.h"
#include "platform/d3dx/sprite.h"
#include "platform/d3dx/surface_io.h"
#include "platform/d3dx/texture.h"
