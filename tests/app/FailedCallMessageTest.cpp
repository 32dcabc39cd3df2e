/*
 * Checks the wording FailedCallMessage gives a DispatchError: E_NOTIMPL yields a plain sentence
 * without a code, while E_FAIL names the method and shows the result in hexadecimal, 0x80004005.
 */
#include <gtest/gtest.h>

#include "app/KernelBinding.h"

namespace {

using namespace kx;
using namespace kx::app;

TEST(FailedCallMessage, AMethodNotBuiltYetIsSaidSoWithoutACode)
{
    const struct {
        HRESULT hr;
        const char* method;
        const char* text;
    } cases[] = {
        {E_NOTIMPL, "EditViewSubjectsInDialog", "EditViewSubjectsInDialog is not available yet."},
        {E_FAIL, "CalculateToolpaths", "The call CalculateToolpaths of the kernel failed (error 0x80004005)."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FailedCallMessage(DispatchError(c.hr, c.method)), c.text) << c.method;
}

} // namespace
