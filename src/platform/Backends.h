#pragma once
// The real backends of this platform, one instance each for the whole program.
#include "platform/D2xx.h"
#include "platform/Serial.h"

namespace zat::platform {

D2xx& SystemD2xx();
SerialPorts& SystemSerialPorts();

}  // namespace zat::platform
