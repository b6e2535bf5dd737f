// An error raised in a native function leaves the function by the engine's
// long jump, past the frames the thread checker noted on their entry. The
// checker keeps its own record of each thread's calls and must see every
// jump to unwind it: an error it does not see leaves the native's frames on
// the record for good, and a script that keeps failing (a hook given up that
// runs on, catching the errors of every call) grows it until the checker
// stores each allocation's ever longer stack, takes all memory and dies on a
// stack too deep for it. Only the thread checker's build keeps that record.

#include <gtest/gtest.h>

#include <duktape.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#if defined(__SANITIZE_THREAD__)
extern "C" int __tsan_get_alloc_stack(uintptr_t addr, uintptr_t* trace, uintptr_t size, int* threadId,
                                      uint64_t* osId);
#endif

namespace {

#if defined(__SANITIZE_THREAD__)
// Raises from a helper, as the program's natives do.
__attribute__((noinline)) duk_ret_t Raise(duk_context* ctx)
{
    return duk_error(ctx, DUK_ERR_ERROR, "refused");
}

duk_ret_t Refuse(duk_context* ctx)
{
    return Raise(ctx);
}
#endif

TEST(ScriptErrorJump, ErrorsOfNativesLeaveNoCallsOnTheThreadCheckersRecord)
{
#if !defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "only the thread checker's build keeps a record of the calls";
#else
    duk_context* ctx = duk_create_heap_default();
    ASSERT_NE(ctx, nullptr);
    duk_push_c_function(ctx, Refuse, 0);
    duk_put_global_string(ctx, "refuse");
    // The checker's record is as deep as the test's frames plus whatever
    // every error left on it; a thousand errors would leave thousands.
    constexpr int kErrors = 1000;
    const std::string script = "var n = 0; for (var k = 0; k < " + std::to_string(kErrors) +
                               "; ++k) { try { refuse(); } catch (e) { ++n; } } n;";
    ASSERT_EQ(0, duk_peval_string(ctx, script.c_str())) << duk_safe_to_string(ctx, -1);
    EXPECT_EQ(kErrors, duk_get_int(ctx, -1));
    duk_destroy_heap(ctx);

    // A block notes the stack the checker records for this thread now.
    const auto block = std::make_unique<int>(0);
    std::vector<uintptr_t> trace(4 * kErrors);
    int threadId = 0;
    uint64_t osId = 0;
    const int depth = __tsan_get_alloc_stack(reinterpret_cast<uintptr_t>(block.get()), trace.data(), trace.size(),
                                             &threadId, &osId);
    EXPECT_GT(depth, 0);
    EXPECT_LT(depth, 100) << "frames left by the errors";
#endif
}

} // namespace
