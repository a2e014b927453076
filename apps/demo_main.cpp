// demo: plays the show described by demo.ini in the current directory, in a window.
#include "host/host.h"

int main() {
  Host host;
  return host.WinMain();
}
