// Counts the instructions one call of a function executes, by single-stepping
// the program under ptrace: exact, and independent of any simulator, so it
// also counts code that valgrind cannot run (AVX2 in a 32-bit program).
//
//   step_counter ADDRESS PROGRAM [ARGS...]
//
// ADDRESS (hexadecimal) is the entry of the function in a program built
// without position independence; the first call to it is counted, from its
// first instruction to the return, callees included. Prints the count on
// standard error. Linux on x86 only, for 32-bit and 64-bit programs alike
// (the registers of a 32-bit tracee arrive zero-extended). Slow: about a
// million instructions a second.
#include <sys/ptrace.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "step_counter: %s: %s\n", what, std::strerror(errno));
    std::exit(1);
}

void WaitStopped(pid_t child) {
    int status = 0;
    if (waitpid(child, &status, 0) < 0) {
        Fail("waitpid");
    }
    if (!WIFSTOPPED(status)) {
        std::fprintf(stderr, "step_counter: the program ended before the call was counted\n");
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: step_counter ADDRESS PROGRAM [ARGS...]\n");
        return 2;
    }
    char* end = nullptr;
    const unsigned long long entry = std::strtoull(argv[1], &end, 16);
    if (end == argv[1] || *end != '\0' || entry == 0) {
        std::fprintf(stderr, "step_counter: '%s' is not a hexadecimal address\n", argv[1]);
        return 2;
    }
    const pid_t child = fork();
    if (child < 0) {
        Fail("fork");
    }
    if (child == 0) {
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        execv(argv[2], argv + 2);
        Fail("exec");
    }
    WaitStopped(child);  // at the exec

    // A breakpoint on the entry: one int3 in place of its first byte.
    auto* const at = reinterpret_cast<void*>(static_cast<std::uintptr_t>(entry));
    errno = 0;
    const long word = ptrace(PTRACE_PEEKTEXT, child, at, nullptr);
    if (errno != 0) {
        Fail("reading the entry");
    }
    const long trap = static_cast<long>((static_cast<unsigned long>(word) & ~0xFFul) | 0xCCul);
    if (ptrace(PTRACE_POKETEXT, child, at, reinterpret_cast<void*>(trap)) < 0) {
        Fail("setting the breakpoint");
    }
    if (ptrace(PTRACE_CONT, child, nullptr, nullptr) < 0) {
        Fail("continuing");
    }
    WaitStopped(child);
    user_regs_struct regs{};
    if (ptrace(PTRACE_GETREGS, child, nullptr, &regs) < 0) {
        Fail("reading the registers");
    }
    if (regs.rip != entry + 1) {
        std::fprintf(stderr, "step_counter: stopped elsewhere than at the entry\n");
        return 1;
    }
    regs.rip = entry;
    if (ptrace(PTRACE_SETREGS, child, nullptr, &regs) < 0 ||
        ptrace(PTRACE_POKETEXT, child, at, reinterpret_cast<void*>(word)) < 0) {
        Fail("removing the breakpoint");
    }

    // The return address is the word at the stack pointer on entry: 4 bytes
    // in a 32-bit program, 8 in a 64-bit one.
    errno = 0;
    const unsigned long stacked = static_cast<unsigned long>(
        ptrace(PTRACE_PEEKDATA, child, reinterpret_cast<void*>(regs.rsp), nullptr));
    if (errno != 0) {
        Fail("reading the return address");
    }
    const bool wide = regs.cs == 0x33;
    const unsigned long long back = wide ? stacked : (stacked & 0xFFFFFFFFul);
    const unsigned long long entryStack = regs.rsp;

    unsigned long long count = 0;
    for (;;) {
        if (ptrace(PTRACE_SINGLESTEP, child, nullptr, nullptr) < 0) {
            Fail("stepping");
        }
        WaitStopped(child);
        ++count;
        if (ptrace(PTRACE_GETREGS, child, nullptr, &regs) < 0) {
            Fail("reading the registers");
        }
        // Back in the caller, with the return address popped.
        if (regs.rip == back && regs.rsp > entryStack) {
            break;
        }
    }
    std::fprintf(stderr, "%llu\n", count);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return 0;
}
