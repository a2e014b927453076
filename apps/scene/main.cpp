// demo-scene: compiles a model into a scene file, its textures and a scene description.
#include <iostream>

#include "apps/scene/command_line.h"

int main(int argc, char** argv) { return SceneMain(frontend::Arguments(argc, argv), std::cout, std::cerr); }
