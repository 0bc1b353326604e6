#include "platform/foundation/DeferredLibrary.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

using platform::DeferredLibrary;

namespace {

bool isLoaded(const char *soname)
{
    void *handle = dlopen(soname, RTLD_LAZY | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

} // namespace

// This suite never calls the QR code writer, so its library is not in the
// process until the first function is asked for.
TEST(DeferredLibraryTest, OpensTheLibraryAtTheFirstCall)
{
    DeferredLibrary library("libqrencode.so.4");
    ASSERT_FALSE(isLoaded("libqrencode.so.4"));
    void *function = library.function("QRcode_free");
    EXPECT_NE(function, nullptr);
    EXPECT_TRUE(isLoaded("libqrencode.so.4"));
    EXPECT_EQ(library.function("QRcode_free"), function);
}

TEST(DeferredLibraryTest, AMissingLibraryOrFunctionEndsWithItsName)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            DeferredLibrary missing("libno-such-library.so.0");
            (void)missing.function("anything");
        },
        "libno-such-library.so.0 cannot be opened");
    EXPECT_DEATH(
        {
            DeferredLibrary library("libqrencode.so.4");
            (void)library.function("no_such_function");
        },
        "libqrencode.so.4 has no function no_such_function");
}
