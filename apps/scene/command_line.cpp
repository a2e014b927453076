// Command line of demo-scene (see command_line.h).
#include "apps/scene/command_line.h"

#include <cfloat>

#include "tools/scene_compiler/scene_compiler.h"

namespace {

const char kHelp[] = R"(usage: demo-scene MODEL -o OUTDIR [--name NAME] [--fps N] [--scale S] [--camera frame]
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

// A finite number above `above` for a float option; refusal is said otherwise. The compiler
// itself holds the number to the range it can use.
frontend::Option Real(const char* name, const char* value, float* to, float above, const char* refusal) {
  return {{name}, value, [=](const std::string& text, std::string* error) {
            if (frontend::ReadNumber(text, to) && *to > above) return true;
            *error = refusal;
            return false;
          }};
}

bool ParseSceneOptions(const std::vector<std::string>& args, scenec::Options* options, std::string* error) {
  const std::vector<frontend::Option> table = {
      frontend::Text({"-o", "--out"}, "the show's folder", &options->outDir),
      frontend::Text({"--name"}, "a base name", &options->name),
      Real("--fps", "frames per second", &options->fps, -FLT_MAX, "--fps takes a number"),
      Real("--scale", "a scale", &options->scale, 0.0f, "--scale takes a positive number"),
      {{"--camera"}, "the word frame", [&](const std::string& value, std::string* why) {
         if (value == "frame") return options->frameCamera = true;
         *why = "--camera takes the word frame";
         return false;
       }},
      frontend::Flag({"--allow-outside"}, &options->allowOutside),
  };
  frontend::Parsed parsed;
  if (!frontend::Parse(table, args, &parsed, error)) return false;
  if (parsed.operands.size() > 1) {
    *error = "one model at a time";
    return false;
  }
  if (parsed.operands.empty() || options->outDir.empty()) {
    *error = "a model and -o OUTDIR are needed";
    return false;
  }
  options->model = parsed.operands[0];
  return true;
}

}  // namespace

const frontend::Program kSceneProgram = {"demo-scene", kHelp};

int SceneMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  scenec::Options options;
  if (std::optional<int> status = frontend::Read(kSceneProgram, args, out, err, [&](const auto& a, std::string* error) {
        return ParseSceneOptions(a, &options, error);
      }))
    return *status;
  return scenec::Run(options, out, err);
}
