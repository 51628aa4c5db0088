/*
 * Defines the one settings record that the header declares.
 */
#include "settings/Settings.h"

namespace Global {
Settings g_settings;
}
