// The OpenEXR library's headers the glue uses, without the standard
// streams' start-up work they would bring.
//
// Imath's headers include <iostream> to declare their stream operators, and
// with GCC's C++ library every file that includes it carries an object
// that sets up std::cout and its kin, with their locale, at the start of
// every program linking ImgLib, whether it meets an EXR file or not. The
// glue never touches the standard streams: <istream> and <ostream> declare
// all that the headers need, and <iostream> is taken as read.
#pragma once

#include <istream>
#include <ostream>

#if defined(__GLIBCXX__) && !defined(_GLIBCXX_IOSTREAM)
#define _GLIBCXX_IOSTREAM 1
#endif

#include <Imath/half.h>
#include <OpenEXR/ImfChromaticitiesAttribute.h>
#include <OpenEXR/ImfFloatAttribute.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfRgbaFile.h>
#include <OpenEXR/ImfStandardAttributes.h>
#include <OpenEXR/ImfStringAttribute.h>
#include <OpenEXR/ImfTileDescriptionAttribute.h>
#include <OpenEXR/ImfVersion.h>
