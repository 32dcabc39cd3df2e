#pragma once

#include <cstdint>
#include <string>

namespace kx {

class Operation_Base;

// What the NC program does before (PreStep) or after (PostStep) an
// operation: optional machine movements and the user's own NC commands.
struct OperationStep {
    // Bits of Flags: which movements are used.
    enum : std::int32_t { kZMovement = 1, kYMovement = 2, kXMovement = 4, kAngle = 8 };

    std::string UserDefined;
    std::int32_t Flags = 0;
    double ZMovement = 0.0;
    double YMovement = 0.0;
    double XMovement = 0.0;
    double Angle = 0.0;
    std::string UserDefined2;

    bool operator==(const OperationStep&) const = default;
};

// The operation that follows in a chain, and the steps around the
// operation. The setter only stores the pointer: the operation's own chain
// setters keep the chains consistent.
class OperationChainLink {
public:
    Operation_Base* GetChainedOperation() const { return chained; }
    void SetChainedOperation(Operation_Base* operation) { chained = operation; }
    OperationStep* GetPreStep() { return &preStep; }
    OperationStep* GetPostStep() { return &postStep; }
    const OperationStep* GetPreStep() const { return &preStep; }
    const OperationStep* GetPostStep() const { return &postStep; }

private:
    Operation_Base* chained = nullptr;
    OperationStep preStep;
    OperationStep postStep;
};

} // namespace kx
