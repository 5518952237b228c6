#include "platform/Backends.h"

#include "platform/D2xxLibftdi.h"
#include "platform/SerialTermios.h"

namespace zat::platform {

D2xx& SystemD2xx() {
  static LibftdiD2xx instance;
  return instance;
}

SerialPorts& SystemSerialPorts() {
  static TermiosSerialPorts instance;
  return instance;
}

}  // namespace zat::platform
