#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/AutomationClasses.h"
#include "platform/Automation.h"

// A kernel that records every call the main program makes: each object
// logs its dispatch ids and its final release, answers with the default
// value of the method's result type, or as a test scripts it.
namespace kxtest {

struct KernelCall {
    std::string object; // the class name, "CProject" ...
    int dispid;         // kReleased when the object went away
    bool operator==(const KernelCall&) const = default;
};
inline constexpr int kReleased = 0;

class RecordingKernel {
public:
    // A scripted answer: fills the result (and by-reference arguments, last
    // argument first in params) and returns the call's result code.
    using Answer = std::function<kx::HRESULT(kx::DISPPARAMS* params, kx::VARIANT* result)>;

    // A new object of the class (one reference, owned by the caller).
    kx::IDispatch* Make(const std::string& className);
    // Makes by ProgID, as the main program's object maker does.
    kx::IDispatch* MakeByProgId(const std::string& progId);

    void Script(const std::string& object, int dispid, Answer answer) { answers_[{object, dispid}] = std::move(answer); }
    // Scripts a BOOL answer.
    void AnswerBool(const std::string& object, int dispid, bool value);
    void Fail(const std::string& object, int dispid, kx::HRESULT hr);

    std::vector<KernelCall> calls;
    // How many objects live.
    int alive = 0;

private:
    friend class RecordingObject;
    kx::HRESULT Invoke(const std::string& object, const kx::AutomationClass& cls, int dispid,
                       kx::DISPPARAMS* params, kx::VARIANT* result);
    std::map<std::pair<std::string, int>, Answer> answers_;
};

} // namespace kxtest
