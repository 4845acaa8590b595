// The coding-style cluster: every code-block, wavelet, precinct and
// progression setting of a tile or component, read from and written to the
// COD and COC marker segments (cod.cpp). One of the six clusters that
// clusters.h gathers.
#pragma once

#include <memory>

#include "jpeg2000/params.h"

namespace j2k {

// Progression orders as Corder and Porder hold them.
enum progression_order { LRCP = 0, RLCP = 1, RPCL = 2, PCRL = 3, CPRL = 4 };
// Wavelet kernels as Ckernels holds them.
enum kernel_id { W9X7 = 0, W5X3 = 1 };

// Coding style. Markers COD and COC.
class cod_params : public j2k_params {
public:
    cod_params();
    void copy_transformed(const j2k_params& source, int first_component, int discard_levels,
                          bool transpose, bool vflip, bool hflip) override;
    int emit_marker_segment(codestream_output_buffer* out, const j2k_params* reference,
                            int tile_part) override;
    bool absorb_marker_segment(int code, int length, const uint8_t* bytes, int tile_part) override;
    void complete() override;
    int segment_component(int code, int length, const uint8_t* bytes) const override;
    std::unique_ptr<j2k_params> make_new() const override { return std::make_unique<cod_params>(); }
};

} // namespace j2k
