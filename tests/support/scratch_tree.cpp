// The scratch server tree, its gtest fixture and the subprocess runner (see
// scratch_tree.h).
#include "scratch_tree.h"

#include <dirent.h>
#include <algorithm>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <ftw.h>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

// Gives each test a throwaway server tree with its bin folder as working directory, and runs
// programs as child processes with their output captured. The fixture creates a tree before each
// test and deletes it afterwards; the file helpers read and write whole files. The working
// directory belongs to the process and is inherited by children, so "../config/x" means the tree's
// file in both. Trees alive at the same time must be destroyed in reverse order, since each goes
// back to the directory it found.
extern char** environ;

namespace qvtest {

namespace {

int removeEntry(const char* path, const struct stat*, int, struct FTW*) {
    ::remove(path);
    // Zero keeps nftw() walking, so one entry that cannot be removed does not stop the others from
    // being removed.
    return 0;
}

std::string currentDir() {
    char buf[4096];
    if (!::getcwd(buf, sizeof buf)) return std::string();
    return buf;
}

}  // namespace

ScratchTree::ScratchTree() {
    const char* tmp = std::getenv("TMPDIR");
    std::string base = (tmp && *tmp) ? tmp : "/tmp";
    std::string templ = base + "/qvtree.XXXXXX";
    // mkdtemp() replaces the X's in place, so it needs a writable, null-terminated copy; the
    // finished name is read back from it.
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    root_ = buf.data();
    for (const char* sub : {"bin", "config", "data", "logs", "sessions", "cgi"}) {
        std::string p = root_ + "/" + sub;
        if (::mkdir(p.c_str(), 0755) != 0) throw std::runtime_error("mkdir failed: " + p);
    }
    // Must be saved before the chdir() below. If it cannot be read it stays empty, and the
    // destructor then does not change directory.
    oldCwd_ = currentDir();
    if (::chdir((root_ + "/bin").c_str()) != 0) throw std::runtime_error("chdir failed");
}

ScratchTree::~ScratchTree() {
    if (!oldCwd_.empty()) {
        if (::chdir(oldCwd_.c_str()) != 0) { /* nothing more to do */
        }
    }
    // FTW_DEPTH visits a folder after its contents, because remove() deletes only empty folders.
    // FTW_PHYS does not follow symbolic links, so what they point to outside the tree stays.
    // QV_KEEP_SCRATCH keeps the tree even when set to an empty value.
    if (!std::getenv("QV_KEEP_SCRATCH")) ::nftw(root_.c_str(), removeEntry, 32, FTW_DEPTH | FTW_PHYS);
}

std::string ScratchTree::path(const std::string& rel) const { return root_ + "/" + rel; }

void ScratchTree::write(const std::string& rel, const std::string& content) const { writeFile(path(rel), content); }

std::string ScratchTree::read(const std::string& rel) const { return readFile(path(rel)); }

bool ScratchTree::exists(const std::string& rel) const {
    struct stat st;
    return ::stat(path(rel).c_str(), &st) == 0;
}

void ScratchTreeTest::SetUp() { tree_ = new ScratchTree(); }
void ScratchTreeTest::TearDown() {
    delete tree_;
    tree_ = nullptr;
}

// A file that cannot be opened reads as an empty string, the same as an empty file;
// ScratchTree::exists() tells them apart.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return names;
    while (const struct dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    // readdir() promises no order, so sorting is what lets tests compare the list directly.
    std::sort(names.begin(), names.end());
    return names;
}

void writeFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string builtProgram(const std::string& name) { return std::string(QV_TEST_BIN_DIR) + "/" + name; }

RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& env, const std::string& input, int timeoutSeconds) {
    RunResult r;
    int inPipe[2], outPipe[2], errPipe[2];
    // O_CLOEXEC closes the child's copies of the pipe ends at exec, while the dup2() copies on 0
    // to 2 stay open. Otherwise the child would hold the write end of its own input and never see
    // it end.
    if (::pipe2(inPipe, O_CLOEXEC) != 0 || ::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");

    std::vector<std::string> argStore;
    argStore.push_back(program);
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers are taken only once argStore is complete, since a later push_back could move
    // the strings and leave them dangling. The same holds for envStore.
    for (auto& a : argStore) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    std::vector<std::string> envStore;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        std::string key = entry.substr(0, entry.find('='));
        // An inherited variable that env overrides is left out, so the child sees one entry for
        // that key, not two.
        if (env.count(key) == 0) envStore.push_back(entry);
    }
    for (auto& kv : env) envStore.push_back(kv.first + "=" + kv.second);
    std::vector<char*> envp;
    for (auto& e : envStore) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    // Arguments and environment are built before the fork because another thread, such as a test
    // server's, may hold the allocator's lock at that moment; the child makes only plain system
    // calls.
    pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::dup2(inPipe[0], 0);
        ::dup2(outPipe[1], 1);
        ::dup2(errPipe[1], 2);
        ::execve(program.c_str(), argv.data(), envp.data());
        // _exit() skips the exit handlers and the stdio buffers inherited from the test process.
        // 127 is the status a shell gives for a command it cannot find.
        _exit(127);
    }
    ::close(inPipe[0]);
    ::close(outPipe[1]);
    ::close(errPipe[1]);

    size_t written = 0;
    if (input.empty()) {
        ::close(inPipe[1]);
        inPipe[1] = -1;
    }
    struct timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    bool outOpen = true, errOpen = true;
    // Both outputs are drained in one loop, so a child that fills one pipe is not stuck while the
    // other is read. The loop ends when both are closed, not when the child exits.
    while (outOpen || errOpen) {
        struct pollfd fds[3];
        int n = 0;
        int outIdx = -1, errIdx = -1, inIdx = -1;
        if (outOpen) {
            fds[n] = {outPipe[0], POLLIN, 0};
            outIdx = n++;
        }
        if (errOpen) {
            fds[n] = {errPipe[0], POLLIN, 0};
            errIdx = n++;
        }
        if (inPipe[1] >= 0) {
            fds[n] = {inPipe[1], POLLOUT, 0};
            inIdx = n++;
        }
        // Waking every 200 ms lets the time limit be checked even when the child is silent.
        int rc = ::poll(fds, n, 200);
        if (rc < 0 && errno != EINTR) break;
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        // Whole seconds are compared, so the limit is passed by up to a second: with a limit of 5
        // and a start at 10.9, the child is killed from 16.0 on. Output collected so far is kept,
        // and a child ended by this signal reports 128 + 9 = 137.
        if (now.tv_sec - start.tv_sec > timeoutSeconds) {
            ::kill(pid, SIGKILL);
            break;
        }
        if (rc <= 0) continue;
        char buf[8192];
        // A pipe whose writer has gone may report POLLHUP without POLLIN; the read must still
        // happen, as its 0 is what ends the loop.
        if (outIdx >= 0 && (fds[outIdx].revents & (POLLIN | POLLHUP))) {
            ssize_t k = ::read(outPipe[0], buf, sizeof buf);
            if (k > 0)
                r.out.append(buf, static_cast<size_t>(k));
            else if (k == 0 || errno != EINTR)
                outOpen = false;
        }
        if (errIdx >= 0 && (fds[errIdx].revents & (POLLIN | POLLHUP))) {
            ssize_t k = ::read(errPipe[0], buf, sizeof buf);
            if (k > 0)
                r.err.append(buf, static_cast<size_t>(k));
            else if (k == 0 || errno != EINTR)
                errOpen = false;
        }
        if (inIdx >= 0 && (fds[inIdx].revents & (POLLOUT | POLLERR | POLLHUP))) {
            ssize_t k = ::write(inPipe[1], input.data() + written, input.size() - written);
            if (k > 0) written += static_cast<size_t>(k);
            if (k < 0 && errno != EINTR && errno != EAGAIN) written = input.size();
            if (written >= input.size()) {
                ::close(inPipe[1]);
                inPipe[1] = -1;
            }
        }
    }
    if (inPipe[1] >= 0) ::close(inPipe[1]);
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    int st = 0;
    while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {}
    if (WIFEXITED(st))
        r.status = WEXITSTATUS(st);
    else if (WIFSIGNALED(st))
        r.status = 128 + WTERMSIG(st);
    return r;
}

}  // namespace qvtest
