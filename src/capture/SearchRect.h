// An inclusive rectangle (left, top, right, bottom) in image pixels.
#pragma once

struct SearchRect {
    int left = -1;
    int top = -1;
    int right = -1;
    int bottom = -1;
};
