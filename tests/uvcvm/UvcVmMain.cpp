// On the host: boot the guest and run this suite inside it. In the guest: run the cases.
#include "GuestMachine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--uvcvm-shared=", 0) == 0)
            GuestMachine::SetSharedFolder(arg.substr(15));
        else
            args.push_back(arg);
    }
    if (!GuestMachine::InGuest())
        return GuestMachine::RunSelfInGuest(std::filesystem::canonical("/proc/self/exe").string(), args);
    // The guest's own file system is a small tmpfs; captures need the space the host has.
    GuestMachine::UseSharedScratch();
    GuestMachine::ReportSanitizersToSharedFolder();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
