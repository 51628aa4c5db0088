#include "gui/common/CloseHold.h"

#include "gui/common/IMainWindow.h"

// One hold per object, taken here and released in the destructor.
CloseHold::CloseHold(IMainWindow* main) : m_main(main)
{
    if (m_main)
        m_main->HoldClose();
}

CloseHold::~CloseHold()
{
    if (m_main)
        m_main->ReleaseClose();
}
