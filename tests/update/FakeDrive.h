// A scanner drive as a folder: its root with the marker, and what the update left there.
#pragma once

#include "TempDir.h"

#include "update/PackageCopier.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

class FakeDrive {
public:
    FakeDrive(const TempDir& work, const std::string& name, bool marked = true) : root(work.Path() / name)
    {
        std::filesystem::create_directories(root);
        if (marked)
            std::ofstream(root / "Kadrix.dat") << "KADRIX\n";
    }

    bool Has(const char* name) const { return std::filesystem::exists(root / name); }
    std::string Package() const { return ReadWholeFile(root / PackageCopier::kPackageName); }
    bool Cancelled() const
    {
        return Has(PackageCopier::kCancelName) && std::filesystem::file_size(root / PackageCopier::kCancelName) == 0;
    }
    // Every name in the root besides the marker.
    std::vector<std::string> Left() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(root))
            if (entry.path().filename() != "Kadrix.dat")
                names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string Root() const { return root.string(); }

    std::filesystem::path root;
};
