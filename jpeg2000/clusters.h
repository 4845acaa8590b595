// The six parameter clusters. Each declares its attributes, fills its
// defaults in complete(), and writes and reads its own marker segments (the
// field names of the segments are given in the sources beside the code).
// The coding style's cluster has a header of its own, cod.h.
#pragma once

#include "jpeg2000/cod.h"
#include "jpeg2000/markers.h"
#include "jpeg2000/params.h"

namespace j2k {

// Image and tile geometry: the root of every tree. Marker SIZ.
class siz_params : public j2k_params {
public:
    siz_params();
    void copy_transformed(const j2k_params& source, int first_component, int discard_levels,
                          bool transpose, bool vflip, bool hflip) override;
    int emit_marker_segment(codestream_output_buffer* out, const j2k_params* reference,
                            int tile_part) override;
    bool absorb_marker_segment(int code, int length, const uint8_t* bytes, int tile_part) override;
    void complete() override;
    int segment_component(int code, int length, const uint8_t* bytes) const override;
    std::unique_ptr<j2k_params> make_new() const override { return std::make_unique<siz_params>(); }
};

// Quantisation. Markers QCD and QCC.
class qcd_params : public j2k_params {
public:
    qcd_params();
    void copy_transformed(const j2k_params& source, int first_component, int discard_levels,
                          bool transpose, bool vflip, bool hflip) override;
    int emit_marker_segment(codestream_output_buffer* out, const j2k_params* reference,
                            int tile_part) override;
    bool absorb_marker_segment(int code, int length, const uint8_t* bytes, int tile_part) override;
    void complete() override;
    int segment_component(int code, int length, const uint8_t* bytes) const override;
    std::unique_ptr<j2k_params> make_new() const override { return std::make_unique<qcd_params>(); }

private:
    void complete_values();
};

// Region-of-interest up-shift. Marker RGN.
class rgn_params : public j2k_params {
public:
    rgn_params();
    void copy_transformed(const j2k_params& source, int first_component, int discard_levels,
                          bool transpose, bool vflip, bool hflip) override;
    int emit_marker_segment(codestream_output_buffer* out, const j2k_params* reference,
                            int tile_part) override;
    bool absorb_marker_segment(int code, int length, const uint8_t* bytes, int tile_part) override;
    void complete() override;
    int segment_component(int code, int length, const uint8_t* bytes) const override;
    std::unique_ptr<j2k_params> make_new() const override { return std::make_unique<rgn_params>(); }
};

// Progression order changes: instance n of a tile belongs to tile-part n.
// Marker POC.
class poc_params : public j2k_params {
public:
    poc_params();
    j2k_params* add_instance() override;
    void copy_transformed(const j2k_params& source, int first_component, int discard_levels,
                          bool transpose, bool vflip, bool hflip) override;
    int emit_marker_segment(codestream_output_buffer* out, const j2k_params* reference,
                            int tile_part) override;
    bool absorb_marker_segment(int code, int length, const uint8_t* bytes, int tile_part) override;
    int segment_component(int code, int length, const uint8_t* bytes) const override;
    std::unique_ptr<j2k_params> make_new() const override { return std::make_unique<poc_params>(); }
};

// Component registration offsets. Marker CRG.
class crg_params : public j2k_params {
public:
    crg_params();
    void copy_transformed(const j2k_params& source, int first_component, int discard_levels,
                          bool transpose, bool vflip, bool hflip) override;
    int emit_marker_segment(codestream_output_buffer* out, const j2k_params* reference,
                            int tile_part) override;
    bool absorb_marker_segment(int code, int length, const uint8_t* bytes, int tile_part) override;
    int segment_component(int code, int length, const uint8_t* bytes) const override;
    std::unique_ptr<j2k_params> make_new() const override { return std::make_unique<crg_params>(); }
};

// Quantisation step size as (exponent, mantissa), and back.
struct step_code {
    int exponent, mantissa;
};
step_code encode_step(float step);
float decode_step(step_code c);

} // namespace j2k
