// The code-stream's marker codes, apart from the marker table and reader of
// markers.h: the byte buffers below the reader need them to find where
// packet data ends.
#pragma once

#include <cstdint>

namespace j2k {

// The marker codes (ITU-T T.800 Table A.2); the table of markers.cpp says
// where each may appear.
namespace marker {
inline constexpr uint16_t CAP = 0xFF50, SOC = 0xFF4F, SIZ = 0xFF51, COD = 0xFF52, COC = 0xFF53, TLM = 0xFF55,
                          PLM = 0xFF57, PLT = 0xFF58, QCD = 0xFF5C, QCC = 0xFF5D, RGN = 0xFF5E,
                          POC = 0xFF5F, PPM = 0xFF60, PPT = 0xFF61, CRG = 0xFF63, COM = 0xFF64,
                          SOT = 0xFF90, SOP = 0xFF91, EPH = 0xFF92, SOD = 0xFF93, EOC = 0xFFD9;
// Lsot and Lsop: the only lengths with which an SOT or an SOP ends packet
// data (a stray 0xFF90 or 0xFF91 in damaged data rarely has them).
inline constexpr int sot_length = 10, sop_length = 4;
// Lsot for SOT, Lsop for SOP, 0 for every other code.
constexpr int framing_length(int code) {
    return code == SOT ? sot_length : code == SOP ? sop_length : 0;
}
} // namespace marker

} // namespace j2k
