// How the restoration gets a frame's decoded picture (8-bit RGB): by its number in the
// sequence. False for a missing or damaged frame, with the reason in problem when given.
// Called from several threads at once.
#pragma once

#include "image/STImage.h"

#include <functional>
#include <string>

using FrameLoader = std::function<bool(int frame, STImage& picture, std::string* problem)>;
