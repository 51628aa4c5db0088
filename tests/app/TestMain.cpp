// The toolkit is set up once for the whole suite: settings, logs, locales and images.
#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    wxInitializer initializer(argc, argv);
    if (!initializer.IsOk())
        return 2;
    wxDisableAsserts();  // as the program: a toolkit report never stops it
    wxInitAllImageHandlers();
    wxLog::SetLogLevel(wxLOG_Info);
    return RUN_ALL_TESTS();
}
