// The names of the HTML gallery's thumbnail files.
#pragma once

#include <span>
#include <string>
#include <vector>

// One thumbnail file name for each of the gallery's pictures (given by
// their file names, in the page's order), no two alike ignoring case: the
// picture's name without its extension and ".png"; the whole name and
// ".png" for pictures whose stems are alike (a RAW file and its JPEG);
// " (2)", " (3)" ... after the stem where that is taken too.
std::vector<std::u16string> GalleryThumbnailNames(std::span<const std::u16string> pictures);
