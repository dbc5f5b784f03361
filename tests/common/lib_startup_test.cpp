// Start-up and shut-down of the runtime leave the process-wide state that
// belongs to the host program as they found it: every signal's disposition,
// the signal mask and the environment.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstring>
#include <string>
#include <vector>

#include "lib_startup.h"
#include "process_state.h"

extern char** environ;

namespace {

// Each signal's handler and flags, and whether the calling thread blocks it.
std::vector<std::string> signalState() {
    std::vector<std::string> state;
    sigset_t mask;
    sigemptyset(&mask);
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    for (int sig = 1; sig < NSIG; ++sig) {
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        if (sigaction(sig, nullptr, &action) != 0) continue;
        const void* handler = action.sa_flags & SA_SIGINFO ? reinterpret_cast<const void*>(action.sa_sigaction)
                                                           : reinterpret_cast<const void*>(action.sa_handler);
        state.push_back(std::to_string(sig) + ":" + std::to_string(reinterpret_cast<std::uintptr_t>(handler)) + ":" +
                        std::to_string(action.sa_flags) + ":" + std::to_string(sigismember(&mask, sig)));
    }
    return state;
}

std::vector<std::string> environment() {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) env.push_back(*e);
    return env;
}

TEST(LibStartup, LeavesSignalsAndEnvironmentAsTheHostSetThem) {
    qvtest::GlobalConfigGuard config;
    // A host that keeps the default for the file-size signal, and one that
    // has chosen otherwise for it: start-up changes neither.
    for (void (*disposition)(int) : {SIG_DFL, SIG_IGN}) {
        ::signal(SIGXFSZ, disposition);
        const std::vector<std::string> signalsBefore = signalState();
        const std::vector<std::string> environmentBefore = environment();
        ASSERT_TRUE(initQueltoLib());
        EXPECT_EQ(signalState(), signalsBefore);
        closeQueltoLib(0);
        EXPECT_EQ(signalState(), signalsBefore);
        EXPECT_EQ(environment(), environmentBefore);
    }
    ::signal(SIGXFSZ, SIG_DFL);
}

}  // namespace
