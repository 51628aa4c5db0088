// The toolkit is set up once for a whole suite: logging, string conversions, image handlers.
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
#ifdef KADRIX_TEST_AS_PROGRAM
    wxDisableAsserts();  // as the program: a toolkit report never stops it
#endif
    wxInitAllImageHandlers();
    wxLog::SetLogLevel(wxLOG_Info);
    wxLog::SetActiveTarget(new wxLogStderr);
    return RUN_ALL_TESTS();
}
