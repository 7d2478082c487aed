#pragma once

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <limits.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

/** Runs part of a test in a process of its own. A test process has threads (watchdogs, the framework's), and a
    forked copy of it can block for ever on a lock that another thread held at the fork (the allocator's, under
    ASan), so a child is never a fork: it is this test binary started anew in a child mode that a test file
    registers. Every child is bounded in time twice: the parent kills it past its limit, and the child ends
    itself a little later should the parent be gone. */
namespace testchild
{
    /** A child mode's body: gets the arguments the parent passed, returns the child's exit code. */
    using Entry = int (*) (const std::vector<std::string>& args);

    inline std::map<std::string, Entry>& modes()
    {
        static std::map<std::string, Entry> m;
        return m;
    }

    /** Registers a child mode at start-up: `static const testchild::Mode writer ("name", &function);` */
    struct Mode
    {
        Mode (const char* name, Entry entry) { modes()[name] = entry; }
    };

    inline constexpr const char* childFlag = "--test-child";

    /** Called first thing by main: when the command line asks for a child mode, runs it and returns its exit
        code; otherwise returns -1 and the binary runs its tests. */
    inline int runIfChild (int argc, char** argv)
    {
        if (argc < 4 || std::strcmp (argv[1], childFlag) != 0)
            return -1;

        alarm ((unsigned) std::atoi (argv[3]) + 5);

        const auto mode = modes().find (argv[2]);
        if (mode == modes().end())
            return 125;

        return mode->second (std::vector<std::string> (argv + 4, argv + argc));
    }

    /** A child started in `mode` with `args`, killed and reaped if it is still running past `limit` or when this
        object goes. */
    class Process
    {
    public:
        Process (const std::string& mode, const std::vector<std::string>& args, std::chrono::seconds limit)
            : deadline (std::chrono::steady_clock::now() + limit)
        {
            char exe[PATH_MAX] = {};
            if (readlink ("/proc/self/exe", exe, sizeof (exe) - 1) <= 0)
                return;

            std::vector<std::string> words { exe, childFlag, mode, std::to_string (limit.count()) };
            words.insert (words.end(), args.begin(), args.end());
            std::vector<char*> argv;
            for (auto& w : words)
                argv.push_back (w.data());
            argv.push_back (nullptr);

            if (posix_spawn (&pid, exe, nullptr, nullptr, argv.data(), environ) != 0)
                pid = -1;
        }

        ~Process()
        {
            if (isRunning())
                stop();
        }

        Process (const Process&) = delete;
        Process& operator= (const Process&) = delete;

        bool started() const { return pid > 0; }

        /** Reaps the child when it has ended; kills it when it has outrun its limit. */
        bool isRunning()
        {
            if (pid <= 0 || exited)
                return false;

            if (waitpid (pid, &status, WNOHANG) == pid)
            {
                exited = true;
                return false;
            }

            if (std::chrono::steady_clock::now() > deadline)
            {
                stop();
                timedOut = true;
                return false;
            }

            return true;
        }

        /** Waits for the end (or the limit) and says whether the child exited with 0. */
        bool waitForSuccess()
        {
            while (isRunning())
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            return succeeded();
        }

        /** Asks the child to end (SIGTERM), so a server can take its sockets with it; kills it when it has not
            ended within `grace`. */
        void terminate (std::chrono::milliseconds grace)
        {
            if (! isRunning())
                return;

            kill (pid, SIGTERM);
            const auto end = std::chrono::steady_clock::now() + grace;
            while (isRunning() && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            if (isRunning())
                stop();
        }

        bool succeeded() const { return exited && ! timedOut && WIFEXITED (status) && WEXITSTATUS (status) == 0; }

        std::string outcome() const
        {
            if (pid <= 0)       return "not started";
            if (timedOut)       return "killed after its time limit";
            if (! exited)       return "still running";
            if (WIFEXITED (status)) return "exit code " + std::to_string (WEXITSTATUS (status));
            return "signal " + std::to_string (WTERMSIG (status));
        }

    private:
        void stop()
        {
            kill (pid, SIGKILL);
            waitpid (pid, &status, 0);
            exited = true;
        }

        pid_t pid = -1;
        int status = 0;
        bool exited = false, timedOut = false;
        std::chrono::steady_clock::time_point deadline;
    };
}
