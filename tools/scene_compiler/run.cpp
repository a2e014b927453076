// The scene compiler's whole run for demo-scene: the model compiled apart, its notes said, the
// files written and a summary with the line for demo.ini (see scene_compiler.h).
#include <cmath>
#include <ostream>
#include <string>

#include "tools/scene_compiler/scene_compiler.h"

namespace scenec {

int Run(const Options& options, std::ostream& out, std::ostream& err) {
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
