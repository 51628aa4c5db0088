/*
 * Defines the process-wide settings and paths objects in Global.
 */
#include "AppPaths.h"
#include "Settings.h"

namespace Global {
Settings g_settings;
AppPaths g_paths;
}
