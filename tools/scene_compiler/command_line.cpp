// demo-scene's command line: options, help, notes on stderr and the summary (see scene_compiler.h).
#include <cmath>
#include <ostream>
#include <string>

#include "tools/scene_compiler/scene_compiler.h"

namespace scenec {
namespace {

const char* kHelp = R"(usage: demo-scene MODEL -o OUTDIR [--name NAME] [--fps N] [--scale S] [--camera frame]
                  [--allow-outside]

Turns a model from a modelling tool into a scene the show can play. MODEL may be any format
Assimp reads: glTF 2.0 (.gltf, .glb), OBJ with its MTL, 3DS, FBX, Collada (.dae), .x and others.

Writes, into the show's folder OUTDIR:
  data/NAME.trv      the engine's scene file
  data/NAME_N.bmp    the textures the scene names, converted to 24-bit BMP
  NAME.txt           a scene description, ready for a line in demo.ini such as
                       <3D_SCENE> STATIC NAME.txt START END

  -o OUTDIR     the show's folder (required)
  --name NAME   base name of the written files (default: the model's file name)
  --fps N       scene frames per second (default 30); keys are placed at the model's times and
                at every frame between them, and the description plays N/100 frames per
                hundredth of a second
  --scale S     multiplies the whole model by S; --scale 1 keeps the model's units. Without it
                the model is scaled (and the scale said) so that its camera sees all of it
                beyond the show's near plane (5 units) and inside its lights' reach (500 units)
  --camera frame  leave the model's own cameras out and frame the model with an added one
  --allow-outside
                lets the model read files outside its own folder; without it each buffer,
                image or material file named outside the folder (or reached through a link
                leading out of it) is refused, with a line saying so
  --help        this text

Meshes become engine meshes with a segment per material (split where a mesh has more than 65535
vertices), materials keep their diffuse colour, diffuse texture and opacity (as blending), the
node tree and the first animation become the keyframer tree, cameras and point lights come
along, bones become skins (at most 4 weights per vertex) and animated morph targets become morph
tracks (which a scene slot does not play). A model without a camera gets one framing the whole
of its animation from the front (looking along +z), or along its thinnest side when it is flat,
and one without lights a white point light (behind the added camera, or at the model's own
camera). A model's own camera that cuts the
model at the near plane, leaves it beyond the lights' reach or looks away from it is warned
about. Everything that cannot be carried over is said on stderr, one line each. Files are
written whole or not at all.

The model is read in a process of its own, held to DEMO_MAX_IMPORT_BYTES of memory,
DEMO_MAX_IMPORT_CPU_SECONDS of processor time and DEMO_MAX_IMPORT_SECONDS in all; a model
that crashes the reader or passes a bound is refused with a line saying which.
)";

bool ParseFloat(const std::string& text, float& value) {
  try {
    size_t used = 0;
    value = std::stof(text, &used);
    return used == text.size() && std::isfinite(value);
  } catch (...) {
    return false;
  }
}

}  // namespace

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Options options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool hasValue = i + 1 < args.size();
    if (a == "--help" || a == "-h") {
      out << kHelp;
      return 0;
    } else if ((a == "-o" || a == "--out") && hasValue) {
      options.outDir = args[++i];
    } else if (a == "--name" && hasValue) {
      options.name = args[++i];
    } else if (a == "--fps" && hasValue) {
      if (!ParseFloat(args[++i], options.fps)) {
        err << "demo-scene: --fps takes a number\n";
        return 2;
      }
    } else if (a == "--scale" && hasValue) {
      if (!ParseFloat(args[++i], options.scale) || !(options.scale > 0.0f)) {
        err << "demo-scene: --scale takes a positive number\n";
        return 2;
      }
    } else if (a == "--camera" && hasValue) {
      if (args[++i] != "frame") {
        err << "demo-scene: --camera takes the word frame\n";
        return 2;
      }
      options.frameCamera = true;
    } else if (a == "--allow-outside") {
      options.allowOutside = true;
    } else if (!a.empty() && a[0] == '-') {
      err << "demo-scene: unknown or incomplete option " << a << " (see --help)\n";
      return 2;
    } else if (options.model.empty()) {
      options.model = a;
    } else {
      err << "demo-scene: one model at a time (see --help)\n";
      return 2;
    }
  }
  if (options.model.empty() || options.outDir.empty()) {
    err << "usage: demo-scene MODEL -o OUTDIR [--name NAME] [--fps N] [--scale S] [--camera frame] [--allow-outside] "
           "(see --help)\n";
    return 2;
  }

  const Product product = CompileApart(options);
  for (const std::string& note : product.notes) err << "demo-scene: " << note << "\n";
  std::string error;
  if (!product.ok || !WriteProduct(options, product, error)) {
    err << "demo-scene: " << (product.ok ? error : product.error) << "\n";
    return 1;
  }
  const std::string name = OutputName(options);
  const int hundredths = int(std::ceil(float(product.frames) * 100.0f / options.fps));
  out << "wrote " << name << ".txt, data/" << name << ".trv and " << product.textures << " textures ("
      << product.objects << " objects, " << product.frames << " frames at " << options.fps
      << " per second)\n"
      << "<3D_SCENE> STATIC " << name << ".txt START " << (hundredths > 0 ? "START+" + std::to_string(hundredths) : "END")
      << "\n";
  return 0;
}

}  // namespace scenec
