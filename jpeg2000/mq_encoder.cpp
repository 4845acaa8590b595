#include "jpeg2000/mq_encoder.h"

#include <algorithm>
#include <cassert>

namespace j2k {

size_t without_fill_tail(const uint8_t* segment, size_t n) {
    if (n && segment[n - 1] == 0xFF) --n;
    while (n >= 2 && segment[n - 2] == 0xFF && segment[n - 1] == 0x7F)
        n -= 2;
    return n;
}

void mq_encoder::start(std::vector<uint8_t>& out) {
    // The leading dummy byte lands on the byte before the segment: the
    // caller keeps at least one byte ahead of every segment.
    assert(!out.empty());
    out_ = &out;
    start_ = out.size();
    pos_ = start_ - 1;
    parked_ = out[pos_];
    a_ = 0x8000;
    c_ = 0;
    ct_ = 12;
    t_ = 0;
}

void mq_encoder::put(uint8_t b) {
    if (pos_ < out_->size())
        (*out_)[pos_] = b;
    else
        out_->push_back(b);
    ++pos_;
}

void mq_encoder::byte_out() {
    if (t_ == 0xFF) {
        put(0xFF);
        t_ = c_ >> 20;
        c_ &= 0xFFFFF;
        ct_ = 7;
        return;
    }
    t_ += c_ >> 27;
    c_ &= 0x7FFFFFF;
    put(static_cast<uint8_t>(t_));
    if (t_ == 0xFF) {
        t_ = c_ >> 20;
        c_ &= 0xFFFFF;
        ct_ = 7;
    } else {
        t_ = c_ >> 19;
        c_ &= 0x7FFFF;
        ct_ = 8;
    }
}

size_t mq_encoder::truncation_point(const snapshot& s) const {
    const std::vector<uint8_t>& out = *out_;
    // Every continuation of the code lies in [L, U) at the snapshot; find the
    // shortest prefix after which the decoder's 1-bit fill stays inside.
    uint32_t l = s.c << s.ct, u = (s.c + s.a) << s.ct;
    int64_t tl = s.t + (l >> 27), tu = s.t + (u >> 27);
    l &= 0x7FFFFFF;
    u &= 0x7FFFFFF;
    size_t pos = s.pos;
    int k = 8;
    while ((tl > 0xFF || tu <= 0xFF) && pos < out.size()) {
        const int64_t b = pos == start_ - 1 ? 0 : out[pos];
        ++pos;
        tl = ((tl - (b << (8 - k))) << k) + (l >> (27 - k));
        tu = ((tu - (b << (8 - k))) << k) + (u >> (27 - k));
        l = (l << k) & 0x7FFFFFF;
        u = (u << k) & 0x7FFFFFF;
        k = b == 0xFF ? 7 : 8;
    }
    return without_fill_tail(out.data() + start_, pos > start_ ? pos - start_ : 0);
}

size_t mq_encoder::terminate(bool erterm) {
    size_t n;
    if (erterm) {
        // The register out as it stands: the decoder then reads the rest of
        // the segment as the marker's fill, which it can check.
        c_ <<= ct_;
        for (int64_t left = 12 - ct_; left > 0; left -= ct_) {
            byte_out();
            c_ <<= ct_;
        }
        byte_out();
        n = pos_ - start_;
        if (n && (*out_)[start_ + n - 1] == 0xFF) --n;
    } else {
        const snapshot s = save();
        c_ <<= ct_;
        for (int64_t left = 12 - ct_; left > 0; left -= ct_) {
            byte_out();
            c_ <<= ct_;
        }
        byte_out();
        put(static_cast<uint8_t>(t_));
        n = truncation_point(s);
    }
    out_->resize(start_ + n);
    (*out_)[start_ - 1] = parked_;
    return n;
}

size_t raw_encoder::position() const {
    return out_->size() - start_ + (ct_ != 8 ? 1 : 0);
}

size_t raw_encoder::terminate(bool erterm) {
    if (erterm) {
        if (ct_ == 0 && t_ == 0xFF) {
            out_->push_back(0xFF);
            ct_ = 7;
            t_ = 0;
        }
        if (ct_ != 8) out_->push_back(static_cast<uint8_t>(t_ << ct_ | 0x55u >> (8 - ct_)));
    } else {
        if (ct_ != 8) out_->push_back(static_cast<uint8_t>(t_ << ct_ | ((1u << ct_) - 1)));
        out_->resize(start_ + without_fill_tail(out_->data() + start_, out_->size() - start_));
    }
    ct_ = 8;
    t_ = 0;
    return out_->size() - start_;
}

size_t raw_encoder::cut(size_t p) const {
    return without_fill_tail(out_->data() + start_, std::min(p, out_->size() - start_));
}

} // namespace j2k
