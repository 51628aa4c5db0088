// OpenCV views of our pictures, for the sources of this folder only: the rest of the
// program never sees an OpenCV type.
#pragma once

#include "image/STImage.h"

#include <opencv2/core.hpp>

// The picture's own pixels (8-bit, 1 or 3 channels), no copy.
inline cv::Mat MatView(const STImage& picture)
{
    return cv::Mat(picture.height, picture.width, CV_8UC(picture.channels), picture.data, picture.RowSize());
}

// A copy of mat (8-bit, 3 channels) into picture.
inline bool CopyToPicture(const cv::Mat& mat, STImage& picture)
{
    if (!picture.Allocate(mat.cols, mat.rows, 8, 3))
        return false;
    mat.copyTo(MatView(picture));
    return true;
}
