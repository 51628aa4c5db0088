// Fresh paths in a scratch folder and a settings record at its starting values.
#pragma once

#include "settings/AppPaths.h"
#include "settings/Settings.h"
#include "TempDir.h"

#include <gtest/gtest.h>

class SettingsFixture : public testing::Test {
protected:
    // Each test starts from default settings and paths, with the paths filled from the scratch
    // folder's program and config subfolders; a failed Fill stops the test before its body runs.
    void SetUp() override
    {
        Global::g_settings = Settings{};
        Global::g_paths = AppPaths{};
        ASSERT_TRUE(Global::g_paths.Fill(dir.File("program"), dir.File("config")));
    }
    void TearDown() override
    {
        // Defaults again, so values set by one test never reach the next through the globals.
        Global::g_settings = Settings{};
        Global::g_paths = AppPaths{};
    }

    void WriteFsIni(const std::string& bytes) { dir.Write("program/fs.ini", bytes); }
    void WriteConfigIni(const std::string& bytes) { dir.Write("config/ZUN/Kadrix/config.ini", bytes); }
    std::string ReadConfigIni() const { return dir.Read("config/ZUN/Kadrix/config.ini"); }

    TempDir dir;
};
