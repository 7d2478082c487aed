#pragma once

#include <cstdio>
#include <string>
#include <unistd.h>

/** Sends what the process writes to one of its standard streams (a plug-in's log lines among it) into a file
    while it lives, or until text() reads it. Standard library only: the host tests that load the built modules
    link no framework of their own. */
class CapturedStream
{
public:
    CapturedStream (int fd, std::FILE* stream) : descriptor (fd), stdioStream (stream)
    {
        std::fflush (stdioStream);
        saved = dup (descriptor);

        if (file != nullptr && saved >= 0)
            dup2 (fileno (file), descriptor);
    }

    ~CapturedStream()
    {
        restore();

        if (file != nullptr)
            std::fclose (file);
    }

    std::string text()
    {
        restore();
        std::string result;

        if (file == nullptr)
            return result;

        std::rewind (file);
        char buffer[4096];

        for (size_t n; (n = std::fread (buffer, 1, sizeof (buffer), file)) > 0;)
            result.append (buffer, n);

        return result;
    }

    CapturedStream (const CapturedStream&) = delete;
    CapturedStream& operator= (const CapturedStream&) = delete;

private:
    void restore()
    {
        if (saved < 0)
            return;

        std::fflush (stdioStream);
        dup2 (saved, descriptor);
        close (saved);
        saved = -1;
    }

    int descriptor;
    std::FILE* stdioStream;
    std::FILE* file = std::tmpfile();
    int saved = -1;
};
