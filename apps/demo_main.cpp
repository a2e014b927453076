// demo: plays the show described by demo.ini in the current directory, in a window.
#include "host/host.h"
#include "platform/os/heap.h"

int main() {
  os::ConfigureHeap();
  Host host;
  return host.WinMain();
}
