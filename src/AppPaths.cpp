/*
 * Defines the single process-wide AppPaths object the header declares.
 */
#include "AppPaths.h"

namespace Global {
AppPaths g_paths;
}
