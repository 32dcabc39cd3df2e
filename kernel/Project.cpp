#include "kernel/Project.h"

kx::CProject::~CProject() = default;
