// The scene compiler: turns a model in any format Assimp reads (glTF 2.0, OBJ + MTL, 3DS, FBX,
// Collada, .x, ...) into the engine's scene file, the textures it names (as BMP files the texture
// store reads) and a scene description file for a <3D_SCENE> entry. Meshes become segmented
// meshes (a segment per material) or skins, the node tree becomes the keyframer tree with the
// model's first animation resampled to the scene's frame rate, and cameras and point lights come
// along; a model without them gets a camera that frames it and a light behind that camera. Unless
// told otherwise the whole model is scaled so that its camera sees it beyond the near plane and
// inside the lights' reach.
// What cannot be carried over is reported as one note each. Nothing is written unless the whole
// conversion succeeds, and every file is written under a temporary name and then renamed.
// demo-scene imports in a bounded process of its own, and a model reads only files of its own
// folder unless told otherwise.
// Depends on: Assimp, tools/content (the scene writer), platform/image (texture decoding).
#pragma once
#include <iosfwd>
#include <string>
#include <vector>

#include "engine/scene_format.h"

namespace scenec {

struct Options {
  std::string model;   // the model file
  std::string outDir;  // the show's folder: NAME.txt goes here, the scene and textures into data/
  std::string name;    // base name of the written files; the model's file name when empty
  float fps = 30.0f;   // scene frames per second
  float scale = 0.0f;  // uniform scale of the whole model; 0 chooses one that the camera shows whole
  bool frameCamera = false;   // leave the model's cameras out and frame the model with an added one
  bool allowOutside = false;  // whether the model may read files outside its folder
};

// A texture to write into the data folder: its file name there and its pixels (0xAARRGGBB, top
// row first).
struct TextureFile {
  std::string name;
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
};

struct Compiled {
  bool ok = false;
  std::string error;                // why nothing could be made, when !ok
  ZQX_SceneDesc scene;
  std::vector<TextureFile> textures;
  std::vector<std::string> notes;   // what was not carried over (or was added), one line each
  std::string description;          // the scene description file's text
};

// The most vertices one engine mesh holds (16-bit indices); larger meshes are split.
constexpr size_t kMaxMeshVertices = 65535;
// The most bone weights a skin vertex takes (three stored, the fourth implied).
constexpr int kMaxWeights = 4;

// Reads the model and converts it, without writing anything. Files the model names outside its
// folder are refused (unless options.allowOutside), each with a note.
Compiled Compile(const Options& options);
// The same for a model held in memory, in the format the hint names (a file extension such as
// "gltf"); it reads no other file.
Compiled CompileBytes(const Options& options, const std::vector<uint8_t>& model, const std::string& hint);
// Only CompileBytes' import, run in a child held to the import bounds: whether Assimp reads the
// model and comes back (a result or a refusal) rather than crashing, hanging or running out of
// memory. Tells Assimp's own faults, which demo-scene contains, from the conversion's.
bool ImportReturns(const std::vector<uint8_t>& model, const std::string& hint);

// A file of the output: its path under OUTDIR and its bytes.
struct OutputFile {
  std::string path;
  std::vector<uint8_t> bytes;
};

// A compilation as the writer and the summary take it.
struct Product {
  bool ok = false;
  std::string error;
  std::vector<std::string> notes;
  std::vector<OutputFile> files;  // textures, the scene, then the description that names it
  uint64_t textures = 0, objects = 0, frames = 0;
};

// The files of a compilation, ready to write.
Product Package(const Options& options, const Compiled& compiled);
// Compile and Package in a child process held to the import bounds (import_sandbox.h): a
// crash, a hang or an exhausted bound there is a failed product with one line saying which.
Product CompileApart(const Options& options);
// Writes a successful product's files into options.outDir as WriteOutput does.
bool WriteProduct(const Options& options, const Product& product, std::string& error);
// Writes a successful compilation: textures and the scene into OUTDIR/data, then OUTDIR/NAME.txt.
// Returns false (and says why in error) when a file cannot be written; files already renamed
// into place by this call are removed again. A temporary file is created anew, never opened
// through a link planted in its place.
bool WriteOutput(const Options& options, const Compiled& compiled, std::string& error);
// The base name the files get: options.name, or the model's file name without its extension.
std::string OutputName(const Options& options);

// Compiles apart and writes the files, saying each note and a failure on err ("demo-scene: ...")
// and the summary with the line for demo.ini on out. Returns the exit status: 0, or 1 when
// nothing was written.
int Run(const Options& options, std::ostream& out, std::ostream& err);

}  // namespace scenec
