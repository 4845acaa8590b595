/*
 * Holds the byte buffers for reading and writing the code-stream. The output buffer gathers bytes
 * in a fixed area and writes them to the sink when the area is full or on flush. chunk_pool
 * recycles fixed blocks through a free list; packed_header_input chains those blocks to hold
 * appended header bytes and serves them through the input buffer's refill. The input buffer keeps
 * up to history_room already-read bytes in front of each fill, so put_back and unread reach across
 * refills. It also replays a range from a random-access source after rewind_to, and throws the
 * code of a marker found in packet data. The header bit reader and writer handle the bit after an
 * 0xFF byte.
 */
#include "jpeg2000/byte_buffers.h"

#include <algorithm>
#include <cstring>

#include "jpeg2000/marker_codes.h"
#include "jpeg2000/sources.h"

namespace j2k {

codestream_output_buffer::~codestream_output_buffer() {
    // Writes out any bytes still held.
    flush();
}

void codestream_output_buffer::put_block(const uint8_t* bytes, int count) {
    while (count > 0) {
        // Flushes only when the area is full, so the bytes of several calls share one write.
        if (pos_ == sizeof(area_)) flush();
        int n = std::min(count, static_cast<int>(sizeof(area_)) - pos_);
        std::memcpy(area_ + pos_, bytes, static_cast<size_t>(n));
        pos_ += n;
        bytes += n;
        count -= n;
    }
}

int codestream_output_buffer::flush() {
    int n = pos_;
    if (n > 0) {
        // A failed or absent sink marks the buffer failed for good; total_ still counts the bytes.
        if (!sink_ || !sink_->write(area_, n)) failed_ = true;
        total_ += n;
    }
    pos_ = 0;
    return n;
}

chunk_pool::block* chunk_pool::get() {
    if (!free_) {
        // Blocks come 200 to an allocation and stay owned by chunks_; release only returns them to
        // the free list.
        constexpr int per_chunk = 200;
        chunks_.push_back(std::make_unique<block[]>(per_chunk));
        block* c = chunks_.back().get();
        for (int i = 0; i < per_chunk; ++i) {
            c[i].next = free_;
            free_ = &c[i];
        }
    }
    block* b = free_;
    free_ = b->next;
    b->next = nullptr;
    // peak_ is the most blocks ever out at once.
    peak_ = std::max(peak_, ++in_use_);
    return b;
}

void chunk_pool::release(block* b) {
    // Releases the whole chain from b, following next.
    while (b) {
        block* next = b->next;
        b->next = free_;
        free_ = b;
        --in_use_;
        b = next;
    }
}

void codestream_input_buffer::keep_history() {
    // Keeps up to history_room of the bytes read since first_held_, moved to end just before the
    // fill area.
    const int keep = std::min(pos_ - first_held_, history_room);
    std::memmove(area_ + history_room - keep, area_ + pos_ - keep, static_cast<size_t>(keep));
    // Adding pos_ − history_room to the base keeps consumed_base_ + pos_ unchanged: pos_ at
    // history_room + 500 adds 500.
    consumed_base_ += pos_ - history_room;
    pos_ = end_ = history_room;
    first_held_ = history_room - keep;
}

void codestream_input_buffer::filled(int n) {
    // Makes the same base adjustment; the new bytes lie from history_room to history_room + n.
    consumed_base_ += pos_ - history_room;
    pos_ = history_room;
    end_ = history_room + n;
}

bool codestream_input_buffer::refill() {
    // After rewind_to, the bytes up to replay_end_ are read again at their offsets before any new
    // sequential read.
    if (replay_at_ < replay_end_) {
        keep_history();
        const int want = static_cast<int>(std::min<int64_t>(fill_size, replay_end_ - replay_at_));
        const int64_t n = source_->read_at(replay_at_, fill_area(), want);
        if (n <= 0) {
            // A failed replay read abandons the replay and falls through to sequential reading.
            replay_at_ = replay_end_;
            return refill();
        }
        replay_at_ += n;
        filled(static_cast<int>(n));
        return true;
    }
    if (exhausted_ || !source_) {
        exhausted_ = true;
        return false;
    }
    keep_history();
    // limit_ caps the bytes taken from the source; the fill that reaches the cap still returns its
    // bytes.
    int want = static_cast<int>(std::min<int64_t>(fill_size, limit_));
    int n = want > 0 ? source_->read(fill_area(), want) : 0;
    limit_ -= n;
    if (n <= 0 || limit_ <= 0) exhausted_ = true;
    if (n <= 0) return false;
    filled(n);
    return true;
}

bool codestream_input_buffer::rewind_to(int64_t position) {
    // Only a random-access source can rewind, and only back to a position already consumed.
    if (!source_ || !(source_->capabilities() & source_random_access) || position < 0 ||
        position > consumed())
        return false;
    // The bytes held but not read yet come from the source again too.
    const int64_t source_at = replay_at_ < replay_end_ ? replay_end_ : consumed() + (end_ - pos_);
    replay_at_ = position;
    replay_end_ = source_at;
    // consumed_base_ + pos_ now equals position. Dropping the held and history bytes keeps unread
    // from reaching behind it.
    consumed_base_ = position - pos_;
    end_ = pos_;
    first_held_ = pos_;
    return true;
}

void codestream_input_buffer::put_back(uint8_t b) {
    // The room in front of a freshly refilled area holds history_room bytes.
    if (pos_ == 0) return;
    area_[--pos_] = b;
    // Lowering first_held_ lets unread step back over the byte put back.
    first_held_ = std::min(first_held_, pos_);
}

bool codestream_input_buffer::unread(int n) {
    // Only the bytes still held since first_held_ can be unread.
    if (n > pos_ - first_held_) return false;
    pos_ -= n;
    return true;
}

int codestream_input_buffer::read(uint8_t* bytes, int n) {
    int done = 0;
    while (done < n) {
        // With detection on, bytes come one at a time through get_byte; otherwise whole runs are
        // copied from the area.
        if (detect_) {
            if (!get_byte(bytes[done])) break;
            ++done;
            continue;
        }
        if (pos_ == end_ && !refill()) break;
        int k = std::min(n - done, end_ - pos_);
        std::memcpy(bytes + done, area_ + pos_, static_cast<size_t>(k));
        pos_ += k;
        done += k;
    }
    // Returns fewer than n when the source ends or get_byte fails.
    return done;
}

int64_t codestream_input_buffer::skip(int64_t n) {
    int64_t done = 0;
    uint8_t b;
    while (done < n) {
        if (detect_) {
            if (!get_byte(b)) break;
            ++done;
            continue;
        }
        if (pos_ == end_ && !refill()) break;
        int64_t k = std::min<int64_t>(n - done, end_ - pos_);
        pos_ += static_cast<int>(k);
        done += k;
    }
    return done;
}

void codestream_input_buffer::set_detection(bool on, int mode) {
    detect_ = on;
    mode_ = mode;
    // A pending 0xFF is forgotten when detection starts or input has ended.
    if (on || exhausted()) last_ff_ = false;
}

void codestream_input_buffer::check_marker(uint8_t code_byte) {
    const int code = 0xFF00 | code_byte;
    // In strict mode every code checked here ends the packet data.
    bool is_marker = mode_ == strict;
    if (!is_marker && marker::framing_length(code)) {
        // Only an SOP or SOT with its proper length ends packet data.
        uint8_t l[2];
        int got = 0;
        // Peeks the two length bytes, refilling if needed, then puts them back last first so the
        // next read sees them again.
        while (got < 2 && (pos_ < end_ || refill()))
            l[got++] = area_[pos_++];
        for (int i = got - 1; i >= 0; --i)
            put_back(l[i]);
        is_marker = got == 2 && ((l[0] << 8) | l[1]) == marker::framing_length(code);
    }
    if (!is_marker) return;
    // Puts the marker back so the next read starts with 0xFF and its code; the code itself is
    // thrown.
    put_back(code_byte);
    put_back(0xFF);
    last_ff_ = false;
    throw code;
}

packed_header_input::~packed_header_input() {
    pool_->release(head_);
}

void packed_header_input::append(const uint8_t* bytes, int n) {
    // New bytes make a header that had run out readable again.
    if (n > 0) clear_exhausted();
    while (n > 0) {
        // Takes a new block when there is none or the tail is full, and links it after the tail.
        if (!tail_ || tail_fill_ == block_data) {
            chunk_pool::block* b = pool_->get();
            if (tail_)
                tail_->next = b;
            else
                head_ = cursor_ = b;
            tail_ = b;
            tail_fill_ = 0;
        }
        int k = std::min(n, block_data - tail_fill_);
        std::memcpy(tail_->bytes + tail_fill_, bytes, static_cast<size_t>(k));
        tail_fill_ += k;
        bytes += k;
        n -= k;
    }
}

bool packed_header_input::refill() {
    keep_history();
    int n = 0;
    uint8_t* dst = fill_area();
    while (cursor_ && n < fill_size) {
        // The cursor block holds tail_fill_ bytes if it is the tail, else a full block.
        int avail = (cursor_ == tail_ ? tail_fill_ : block_data) - cursor_pos_;
        int k = std::min(avail, fill_size - n);
        std::memcpy(dst + n, cursor_->bytes + cursor_pos_, static_cast<size_t>(k));
        n += k;
        cursor_pos_ += k;
        // Moves on only from a full block that has a successor. A cursor at the tail's end stays
        // put, so bytes appended later are read from there.
        if (cursor_pos_ == block_data && cursor_->next) {
            cursor_ = cursor_->next;
            cursor_pos_ = 0;
        } else if (k == 0) {
            break;
        }
    }
    if (n == 0) {
        set_exhausted();
        return false;
    }
    filled(n);
    return true;
}

int header_bit_reader::get_bit() {
    if (bits_left_ == 0) {
        bool after_ff = byte_ == 0xFF;
        // The reader itself is thrown when the bytes run out.
        if (!source_->get_byte(byte_)) throw this;
        // After an 0xFF byte, the next byte gives only 7 bits; its top bit is skipped.
        bits_left_ = after_ff ? 7 : 8;
    }
    return (byte_ >> --bits_left_) & 1;
}

uint32_t header_bit_reader::get_bits(int n) {
    uint32_t v = 0;
    while (n > 0) {
        if (bits_left_ == 0) {
            bool after_ff = byte_ == 0xFF;
            if (!source_->get_byte(byte_)) throw this;
            bits_left_ = after_ff ? 7 : 8;
        }
        // Takes as many bits at once as the current byte has left, most significant first.
        int k = std::min(n, bits_left_);
        bits_left_ -= k;
        v = (v << k) | ((byte_ >> bits_left_) & ((1u << k) - 1));
        n -= k;
    }
    return v;
}

void header_bit_writer::emit(uint8_t b) {
    if (out_) out_->put_byte(b);
    // bytes_ counts even without an output, giving the header's length.
    ++bytes_;
}

void header_bit_writer::put_bit(int bit) {
    // A byte is emitted only when the next bit needs room. After 0xFF the new byte takes 7 bits,
    // leaving its top bit 0.
    if (bits_left_ == 0) {
        emit(static_cast<uint8_t>(byte_));
        bits_left_ = byte_ == 0xFF ? 7 : 8;
        byte_ = 0;
    }
    byte_ = (byte_ << 1) | (bit & 1);
    --bits_left_;
}

void header_bit_writer::put_bits(uint32_t value, int n) {
    for (int i = n - 1; i >= 0; --i)
        put_bit(static_cast<int>((value >> i) & 1));
}

int header_bit_writer::finish() {
    // Pads the last byte with zero bits. A last 0xFF gets a 0 byte after it, so no 0xFF ends the
    // header.
    byte_ <<= bits_left_;
    emit(static_cast<uint8_t>(byte_));
    if (byte_ == 0xFF) emit(0);
    bits_left_ = 0;
    // Returns all bytes emitted, padding included.
    return bytes_;
}

} // namespace j2k
