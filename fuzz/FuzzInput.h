// What every fuzz target shares: a quiet toolkit log, and a scratch file that the readers
// under test open by path, rewritten with each input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include <wx/init.h>
#include <wx/log.h>

class FuzzInput {
public:
    // A private folder for this process, made once.
    static const std::string& Folder()
    {
        static const std::string folder = [] {
            std::string pattern = "/tmp/kadrix-fuzz-XXXXXX";
            if (!mkdtemp(pattern.data()))
                std::abort();
            return pattern;
        }();
        return folder;
    }

    // Writes bytes to name inside Folder() and returns its path.
    static std::string WriteFile(const std::string& name, const uint8_t* data, size_t size)
    {
        const std::string path = Folder() + "/" + name;
        FILE* file = std::fopen(path.c_str(), "wb");
        if (!file || (size && std::fwrite(data, 1, size, file) != size) || std::fclose(file) != 0)
            std::abort();
        return path;
    }

    // The toolkit set up once; the readers log what they refuse, and the fuzzer's output
    // stays readable without it.
    static void Quiet()
    {
        static wxInitializer toolkit;
        static wxLogNull quiet;
    }
};
