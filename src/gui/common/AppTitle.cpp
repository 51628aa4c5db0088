#include "gui/common/AppTitle.h"

namespace Global {
// The single definition; as a global it starts empty before any code runs.
wxString AppTitle;
}
