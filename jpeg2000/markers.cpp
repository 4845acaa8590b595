/*
 * Looks up marker codes in one table and reads markers from the input buffer. find_marker scans
 * the table, and marker_name and invalid_segment build message texts from it. marker_reader::next
 * pulls bytes, checks the code and reads the segment into a buffer that is reused across calls.
 * When next is not skipping and returns false, it puts unread bytes back so the stream stays where
 * the non-marker started. It checks the length of SOT and SOP before it trusts their codes.
 */
#include "jpeg2000/markers.h"

#include <cstdio>

#include "jpeg2000/byte_buffers.h"
#include "jpeg2000/messages.h"

namespace j2k {

namespace {

using k = marker_reader_kind;

// Every code the reader knows (ITU-T T.800 Table A.2), with where it may appear.
constexpr marker_info markers[] = {
    {0xFF30, nullptr, false, in_headers, k::none},
    {marker::SOC, "SOC", false, 0, k::none},
    {marker::SIZ, "SIZ", true, in_main_header, k::parameters},
    // High-throughput streams: the main header refuses them.
    {marker::CAP, "CAP", true, in_main_header, k::ignored},
    {marker::COD, "COD", true, in_main_header | in_first_tile_part, k::parameters},
    {marker::COC, "COC", true, in_main_header | in_first_tile_part, k::parameters},
    {marker::TLM, "TLM", true, in_main_header, k::tile_parts},
    {marker::PLM, "PLM", true, in_main_header, k::ignored},
    {marker::PLT, "PLT", true, in_tile_parts, k::packets},
    {marker::QCD, "QCD", true, in_main_header | in_first_tile_part, k::parameters},
    {marker::QCC, "QCC", true, in_main_header | in_first_tile_part, k::parameters},
    {marker::RGN, "RGN", true, in_main_header | in_first_tile_part, k::parameters},
    {marker::POC, "POC", true, in_headers, k::parameters},
    {marker::PPM, "PPM", true, in_main_header, k::packed_main},
    {marker::PPT, "PPT", true, in_tile_parts, k::packed_tile},
    {marker::CRG, "CRG", true, in_main_header, k::parameters},
    {marker::COM, "COM", true, in_headers, k::comment},
    {0xFF66, nullptr, true, in_headers, k::ignored},
    {0xFF67, nullptr, true, in_headers, k::ignored},
    {0xFF68, nullptr, true, in_headers, k::ignored},
    {marker::SOT, "SOT", true, 0, k::framing},
    {marker::SOP, "SOP", true, in_packets, k::framing},
    {marker::EPH, "EPH", false, in_packets, k::none},
    {marker::SOD, "SOD", false, in_tile_parts, k::none},
    {marker::EOC, "EOC", false, 0, k::none},
};

} // namespace

// A linear scan over the table; codes absent from it, such as 0xFF70, give null.
const marker_info* find_marker(int code) {
    for (const marker_info& m : markers)
        if (m.code == code) return &m;
    return nullptr;
}

std::string marker_name(int code) {
    const marker_info* m = find_marker(code);
    // Entries with a null name, such as 0xFF66 or 0xFF30, take the hex form just as unknown codes
    // do.
    if (m && m->name) return std::string("<") + m->name + ">";
    char text[16];
    std::snprintf(text, sizeof text, "0x%04x", code & 0xFFFF);
    return text;
}

void invalid_segment(int code, const std::string& detail) {
    fail("Invalid marker segment " + marker_name(code) + ": " + detail);
}

bool marker_reader::next(bool high_codes_only, bool skip_to_marker) {
    // Cleared first so that every false return leaves code 0, length 0 and no final EOC unless one
    // is set below.
    code_ = 0;
    length_ = 0;
    final_eoc_ = false;
    in_->set_detection(false, codestream_input_buffer::resilient);
    uint8_t b;
    bool after_eoc = false;
    while (true) {
        if (!in_->get_byte(b)) return false;
        if (b != 0xFF) {
            if (skip_to_marker) continue;
            in_->put_back(b);
            return false;
        }
        uint8_t c;
        if (!in_->get_byte(c)) return false;
        int code = 0xFF00 | c;
        // Code bytes 0xFF and 0x00 never start a marker; with high_codes_only, only codes above
        // 0xFF8F count, so SOT, SOP, EPH, SOD and EOC remain while SIZ or COD are passed over.
        bool counts = !(high_codes_only && c <= 0x8F) && c != 0xFF && c != 0x00;
        // A counting marker after a skipped-over EOC shows that the EOC was not the last one; the
        // warning is given once, because after_eoc is then cleared.
        if (counts && after_eoc) {
            warn(messages_, "Disregarding non-terminal EOC marker");
            after_eoc = false;
        }
        int length = -1;
        uint8_t l[2];
        if (counts && marker::framing_length(code)) {
            int got = in_->read(l, 2);
            length = got == 2 ? (l[0] << 8 | l[1]) : -1;
            if (length != marker::framing_length(code)) {
                // The length bytes are put back last byte first, so a later read sees them in
                // stream order; the code byte is then handled as one that does not count.
                for (int i = got - 1; i >= 0; --i)
                    in_->put_back(l[i]);
                warn(messages_, code == marker::SOT ? "Skipping over corrupt SOT marker code"
                                                    : "Skipping over corrupt SOP marker code");
                counts = false;
                length = -1;
            }
        }
        if (counts && code == marker::EOC) {
            uint8_t more;
            // An EOC with no byte after it is the closing one: final_eoc() becomes true while next
            // returns false.
            if (!in_->get_byte(more)) return (final_eoc_ = true), false; // a final EOC ends reading
            in_->put_back(more);
            // Bytes after it that hold no marker are padding: the EOC ends
            // the stream as a final one does.
            if (skip_to_marker)
                after_eoc = true;
            else
                warn(messages_, "Disregarding non-terminal EOC marker");
            counts = false;
        }
        if (!counts) {
            if (skip_to_marker) {
                // The code byte may itself start the next marker.
                if (c == 0xFF) in_->put_back(c);
                continue;
            }
            // Put back in reverse order, so the 0xFF is read first again.
            in_->put_back(c);
            in_->put_back(0xFF);
            return false;
        }
        const marker_info* info = find_marker(code);
        // An unknown code is still returned, and it is read as though it has a segment.
        if (!info)
            warn(messages_, "Unrecognized marker " + marker_name(code) + " found in code-stream");
        code_ = code;
        if (info && !info->has_segment) return true;
        // For SOT and SOP, the length was already read and checked above.
        if (length < 0) {
            if (in_->read(l, 2) != 2) return (code_ = 0), false;
            length = l[0] << 8 | l[1];
        }
        // The length field counts its own two bytes, so a value below 2 ends the read with code 0.
        length -= 2;
        if (length < 0) return (code_ = 0), false;
        // The buffer only grows, to twice what is needed, so most later segments fit without
        // reallocating.
        if (static_cast<int>(segment_.size()) < length)
            segment_.resize(2 * static_cast<size_t>(length));
        if (in_->read(segment_.data(), length) != length) return (code_ = 0), false;
        length_ = length;
        return true;
    }
}

} // namespace j2k
