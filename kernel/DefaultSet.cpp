#include "kernel/DefaultSet.h"

kx::CDefaultSet::~CDefaultSet() = default;
