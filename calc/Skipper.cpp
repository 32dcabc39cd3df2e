#include "calc/Skipper.h"

namespace kx {

Skipper::~Skipper() = default;

} // namespace kx
