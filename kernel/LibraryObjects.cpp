#include "kernel/LibraryObjects.h"

kx::CLibraryCutter::~CLibraryCutter() = default;
kx::CLibraryMillingMachine::~CLibraryMillingMachine() = default;
kx::CLibraryPostProcessor::~CLibraryPostProcessor() = default;
