#pragma once

// String ids of the 2D drawing readers' texts (resources/kernel/strings/
// outlines.txt); the DXF mesh reader shares the text on binary DXF files.
namespace kx {

enum OutlineStringId : unsigned {
    kStrDxfEntityWithoutGroups = 2480,
    kStrDxfNoEntities = 2481,
    kStrDxfNoOutlineNoBlocks = 2482,
    kStrOutlineTooManyPoints = 2483,
    kStrDxfBinary = 2484,
};

} // namespace kx
