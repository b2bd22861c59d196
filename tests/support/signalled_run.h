// A program of the build started apart from the test, so that the test can
// send it a signal while it runs (or give it an environment of its own, a
// preloaded library say) and then look at what it left.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace testsupport {

class SignalledRun {
 public:
  // Starts args[0] with the arguments args[1...] in folder `dir`; its standard
  // output and error go to `console`, its input is /dev/null. SIGTERM,
  // SIGINT and SIGHUP reach it with their default dispositions, whatever the
  // test program was started with (a background job of a script ignores
  // SIGINT).
  // `env`: "NAME=value" texts added to the test's environment, each in
  // place of a variable of that name the test has.
  SignalledRun(const std::vector<std::string>& args, const std::filesystem::path& dir,
               const std::filesystem::path& console, const std::vector<std::string>& env = {}) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string_view inherited(*e);
      bool replaced = false;
      for (const std::string& given : env) {
        const std::size_t eq = given.find('=');
        if (eq != std::string::npos && inherited.substr(0, eq + 1) == std::string_view(given).substr(0, eq + 1))
          replaced = true;
      }
      if (!replaced) envp.push_back(*e);
    }
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const std::string dirText = dir.string();
    const std::string consoleText = console.string();
    pid_ = ::fork();
    if (pid_ == 0) {
      struct sigaction dfl {};
      dfl.sa_handler = SIG_DFL;
      sigemptyset(&dfl.sa_mask);
      ::sigaction(SIGTERM, &dfl, nullptr);
      ::sigaction(SIGINT, &dfl, nullptr);
      ::sigaction(SIGHUP, &dfl, nullptr);
      sigset_t none;
      sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      const int in = ::open("/dev/null", O_RDONLY);
      const int out = ::open(consoleText.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (in < 0 || out < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0 ||
          ::chdir(dirText.c_str()) != 0)
        ::_exit(127);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
  }
  ~SignalledRun() {
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      Wait();
    }
  }
  SignalledRun(const SignalledRun&) = delete;
  SignalledRun& operator=(const SignalledRun&) = delete;

  bool Started() const { return pid_ > 0; }

  // Waits until `ready` holds while the program still runs: true then; false
  // when the program ended first, or after a minute (a safety net only).
  bool WaitUntil(const std::function<bool()>& ready) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < limit) {
      if (ready()) return !Ended();
      if (Ended()) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  void Send(int signo) const { ::kill(pid_, signo); }
  pid_t Pid() const { return pid_; }

  // Waits until the program has taken the signal (it is no longer pending);
  // false when the program ended first, or after a minute (a safety net).
  bool WaitUntilTaken(int signo) {
    return WaitUntil([&] { return !Pending(signo); });
  }

  // Waits at most `limit` for the program's end: true when it has ended.
  bool EndsWithin(std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!Ended()) {
      if (std::chrono::steady_clock::now() >= until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  // Waits for the end: the exit status, or 128 + the signal that killed it.
  int Wait() {
    if (!ended_) {
      int status = 0;
      pid_t r;
      do {
        r = ::waitpid(pid_, &status, 0);
      } while (r < 0 && errno == EINTR);
      if (r < 0) {
        ended_ = true;
        status_ = -1;
      } else {
        Note(status);
      }
    }
    return status_;
  }
  // After Wait: true when a signal killed the program (it did not end itself).
  bool Killed() const { return killed_; }

 private:
  // True while the signal is pending in the program (ShdPnd and SigPnd of
  // its status: sent, not yet taken).
  bool Pending(int signo) const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    const unsigned long long bit = 1ULL << (signo - 1);
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("ShdPnd:", 0) == 0 || line.rfind("SigPnd:", 0) == 0) {
        if (std::stoull(line.substr(7), nullptr, 16) & bit) return true;
      }
    }
    return false;
  }

  // True once the program has ended (and is reaped).
  bool Ended() {
    if (ended_) return true;
    int status = 0;
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) Note(status);
    return ended_;
  }

  // The end as waitpid gave it.
  void Note(int status) {
    ended_ = true;
    killed_ = WIFSIGNALED(status);
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  pid_t pid_ = -1;
  bool ended_ = false;
  bool killed_ = false;
  int status_ = -1;
};

}  // namespace testsupport
