// The <RADIALZOOM> and <V_SHADER> block readers with the effects they make: the input is demo.ini
// of the fuzz show folder, read by both players and drawn at a few times on one device kept for
// the whole run, so hostile entries must neither break the reading nor stall a frame.
#include <cstddef>
#include <cstdint>

#include "effects/radial_zoom.h"
#include "effects/vshader.h"
#include "fuzz/fuzz_support.h"
#include "platform/os/messages.h"
#include "script/diagnostics.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::EnterShowFolder();
  fuzz::WriteFile("demo.ini", data, size);
  IDirect3DDevice8* device = fuzz::SharedDevice();
  {
    CRadialZoomPlayer zoom;
    zoom.Init(device);
    CVShaderPlayer shaders;
    shaders.Init("demo.ini");
    for (int32_t t : {0, 1, 401, 900, 1199, 300000}) {
      device->BeginScene();
      zoom.Render(device, t);
      shaders.Render(t, device);
      device->EndScene();
    }
  }
  // What one input made goes with it: the effects' shared resources, what the device still binds,
  // the queue, what was said.
  CVShader::ReleaseShared();
  fuzz::ResetKeptDevices();
  os::ResetMessages();
  script::ForgetReported();
  return 0;
}
