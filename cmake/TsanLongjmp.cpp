// Linked into every executable of the thread checker's build.
//
// The checker keeps its own record of each thread's calls, noted on the
// entry and exit of every function it instruments, and unwinds it when a
// long jump passes through longjmp or siglongjmp. The system libraries built
// with the C library's checked jumps (the script engine, libpng, FreeType)
// jump through __longjmp_chk instead, which the checker does not intercept:
// an error the script engine raises in one of our native functions would
// leave that function's frames on the record for good. A script that keeps
// failing grows it without end, until the checker stores each allocation's
// ever longer stack and dies on one too deep for it.
//
// This definition takes the libraries' calls (the executable comes first in
// the symbol lookup, and the link exports the name) and hands them to the
// checker's longjmp, which unwinds the record and jumps. Their setjmp calls
// already reach the checker (_setjmp is intercepted), so it knows every
// target. The check of the jump's direction is lost in this build only.

#undef _FORTIFY_SOURCE
#include <csetjmp>

extern "C" [[noreturn]] void __longjmp_chk(std::jmp_buf env, int value);

extern "C" void __longjmp_chk(std::jmp_buf env, int value)
{
    std::longjmp(env, value);
}
