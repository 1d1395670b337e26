/*
 * Runs a program as a child process, with stdin from /dev/null and stdout and stderr captured to
 * files in a temporary folder, then returns its exit code and both outputs. The child's
 * environment is the parent's minus every variable named in env, plus those given values, so a key
 * mapped to nullopt unsets that variable.
 */
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "core/fs.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"

extern char** environ;

namespace qm::test {

std::filesystem::path program_path() {
    // Looks next to the test executable. If current_exe_path fails, the fallback's parent is empty
    // and the result is just "quellmark".
    return current_exe_path().value_or(std::filesystem::path("quellmark_tests")).parent_path() / "quellmark";
}

ProgramRun run_program(const std::filesystem::path& exe, const std::vector<std::string>& args,
                       const std::map<std::string, std::optional<std::string>>& env) {
    TempDir tmp;
    auto out_path = tmp / "out", err_path = tmp / "err";
    std::vector<std::string> envs;
    for (char** e = environ; *e; ++e) {
        std::string kv = *e;
        // The variable's name is the text before its first '='.
        if (!env.count(kv.substr(0, kv.find('=')))) envs.push_back(kv);
    }
    for (const auto& [k, v] : env)
        if (v) envs.push_back(k + "=" + *v);
    std::vector<char*> argv{const_cast<char*>(exe.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& kv : envs) envp.push_back(kv.data());
    envp.push_back(nullptr);

    ProgramRun r;
    pid_t pid = fork();
    if (pid == 0) {
        int o = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int e = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int n = ::open("/dev/null", O_RDONLY);
        dup2(n, 0);
        dup2(o, 1);
        dup2(e, 2);
        execve(exe.c_str(), argv.data(), envp.data());
        // Reached only when execve fails, giving exit code 127.
        _exit(127);
    }
    int status = 0;
    // A death by signal maps to 128 plus the signal, so SIGKILL (9) gives 137; if waitpid fails,
    // exit_code keeps its default.
    if (pid > 0 && waitpid(pid, &status, 0) == pid) r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // Read only after the child has exited, so both files are complete.
    r.out = tmp.read("out");
    r.err = tmp.read("err");
    return r;
}

}  // namespace qm::test
