#include <gtest/gtest.h>

#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    wxInitializer toolkit(argc, argv);
    if (!toolkit.IsOk())
        return 2;
    wxInitAllImageHandlers();
    wxLog::SetActiveTarget(new wxLogStderr);
    return RUN_ALL_TESTS();
}
