// j2kdecode: decodes a JPEG 2000 code-stream (raw, or inside a JP2 file) and
// writes each component as PGX at its native precision: PREFIX_N.pgx.
// Code-blocks decode on THREADS threads, the caller's among them (by default
// one per processor the process may run on, up to 8, as ImgLib's loader).
// The tiles' structures may take the memory budget (tool_budget.h).
//   usage: j2kdecode [--opt imageBudget=BYTES] [-t THREADS] FILE PREFIX
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "jpeg2000/block_pool.h"
#include "jpeg2000/codestream.h"
#include "jpeg2000/decoder.h"
#include "jpeg2000/jp2_file.h"
#include "jpeg2000/messages.h"
#include "jpeg2000/sources.h"
#include "tools/out_of_memory.h"
#include "tools/tool_budget.h"

namespace {

constexpr char kOutOfMemory[] = "error: Out of memory\n";

struct stderr_sink : j2k::message_sink {
    void error_line(std::string_view line) override { std::cerr << "error:" << line << "\n"; }
    void warning(std::string_view text) override { std::cerr << "warning:" << text; }
    // Each line of a text whole.
    int line_width() const override { return 0; }
};

enum class written { whole, damaged, failed };

// Writes every component row by row as the decoder hands the rows out; cut
// tells which tiles' data ended early (the rows before stay written).
written write_pgx(j2k::codestream_ref cs, const std::string& prefix, int threads, int64_t budget,
                  std::string& cut) {
    const int n = cs.component_count();
    constexpr size_t buffer_size = 128 << 10;
    std::vector<std::unique_ptr<char[]>> buffers(static_cast<size_t>(n));
    std::vector<FILE*> files(static_cast<size_t>(n), nullptr);
    struct closer {
        std::vector<FILE*>& files;
        ~closer() {
            for (FILE* f : files)
                if (f) std::fclose(f);
        }
    } guard{files};
    std::vector<j2k::rect> extents;
    for (int c = 0; c < n; ++c)
        extents.push_back(cs.component_extent(c));
    // A component's file is made with its first row: a stream refused at
    // its first tile leaves none.
    auto open = [&](int c) {
        FILE*& f = files[static_cast<size_t>(c)];
        f = std::fopen((prefix + "_" + std::to_string(c) + ".pgx").c_str(), "wb");
        if (!f) return false;
        // Rows go out in large writes rather than a system call each.
        buffers[static_cast<size_t>(c)] = std::make_unique_for_overwrite<char[]>(buffer_size);
        std::setvbuf(f, buffers[static_cast<size_t>(c)].get(), _IOFBF, buffer_size);
        const j2k::rect& e = extents[static_cast<size_t>(c)];
        std::fprintf(f, "PG ML %c %d %lld %lld\n", cs.sample_signed(c) ? '-' : '+',
                     cs.sample_precision(c), static_cast<long long>(e.size.x),
                     static_cast<long long>(e.size.y));
        return true;
    };
    // The widest component's row and its bytes, beside the decoder's own
    // structures.
    int64_t widest = 0;
    for (const j2k::rect& e : extents)
        widest = std::max(widest, e.size.x);
    const int64_t row_bytes = widest * static_cast<int64_t>(sizeof(int32_t) + 4);
    if (widest > budget / static_cast<int64_t>(sizeof(int32_t) + 4))
        j2k::refuse("Rows of " + std::to_string(widest) +
                    " samples need more memory than the image may take");
    j2k::codestream_decoder decoder(cs);
    decoder.set_memory_limit(budget - row_bytes);
    decoder.set_workers(threads - 1);
    // Data that end early are told once, as the outcome.
    decoder.quiet_cuts();
    std::vector<int32_t> row;
    std::vector<uint8_t> bytes;
    bool ok = true;
    decoder.for_each_row([&](int c, int64_t) {
        row.resize(static_cast<size_t>(extents[static_cast<size_t>(c)].size.x));
        decoder.next_row(c, row.data());
        const int precision = cs.sample_precision(c);
        const int width = precision <= 8 ? 1 : precision <= 16 ? 2 : 4;
        bytes.resize(row.size() * static_cast<size_t>(width));
        uint8_t* out = bytes.data();
        for (int32_t v : row)
            for (int b = width - 1; b >= 0; --b)
                *out++ = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * b));
        FILE* f = files[static_cast<size_t>(c)];
        if (!f && (!ok || !open(c))) {
            ok = false;
            return;
        }
        f = files[static_cast<size_t>(c)];
        ok = ok && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    });
    for (FILE*& f : files) {
        if (f) ok = std::fclose(f) == 0 && ok;
        f = nullptr;
    }
    if (!ok) return written::failed;
    cut = decoder.cut_message();
    return decoder.complete() ? written::whole : written::damaged;
}

} // namespace

int main(int argc, char** argv) {
    // Out of memory is said as the decoder says it, wherever it runs out.
    tools::exit_when_out_of_memory(kOutOfMemory);
    int64_t budget = 0;
    const bool budget_read = tools::take_budget(argc, argv, budget);
    int threads = std::max(j2k::block_pool::default_workers(), 1);
    if (argc == 5 && std::string(argv[1]) == "-t") {
        threads = std::atoi(argv[2]);
        argv += 2;
        argc -= 2;
    }
    if (!budget_read || argc != 3 || threads < 1) {
        std::cerr << "usage: j2kdecode [--opt imageBudget=BYTES] [-t THREADS] FILE PREFIX\n";
        return 2;
    }
    stderr_sink sink;
    FILE* f = std::fopen(argv[1], "rb");
    if (!f) {
        // Under a tight address space the stream's buffer is what fails.
        if (errno == ENOMEM)
            std::cerr << kOutOfMemory;
        else
            std::cerr << argv[1] << ": cannot open\n";
        return 1;
    }
    std::string cut;
    try {
        unsigned char head[6] = {};
        const size_t n = std::fread(head, 1, sizeof head, f);
        std::rewind(f);
        auto decode = [&](j2k::codestream_source& source, const j2k::boxed_file_reader* jp2) {
            j2k::codestream_ref cs = j2k::codestream_ref::create_input(&source, &sink);
            j2k::codestream_guard guard(cs);
            if (jp2) jp2->image_header().check_siz(cs.root_siz());
            return write_pgx(cs, argv[2], threads, budget, cut);
        };
        written outcome;
        if (n >= 6 && head[4] == 0x6A && head[5] == 0x50) {
            j2k::boxed_file_reader jp2(f, &sink);
            outcome = decode(jp2, &jp2);
            // A code-stream box the file ends inside lost bytes, if only
            // after the last packet.
            if (outcome == written::whole && jp2.codestream_cut()) outcome = written::damaged;
        } else {
            j2k::file_codestream_source source(f);
            outcome = decode(source, nullptr);
        }
        if (outcome == written::failed) {
            std::cerr << argv[2] << ": cannot write\n";
            return 1;
        }
        // A damaged stream is no success, though its rows are written.
        if (outcome == written::damaged) {
            std::cerr << "error: " << (cut.empty() ? "The code-stream's data end early" : cut)
                      << "\n";
            return 1;
        }
    } catch (const j2k::failure& error) {
        j2k::report(&sink, error);
        return 1;
    } catch (const std::bad_alloc&) {
        std::cerr << kOutOfMemory;
        return 1;
    }
    return 0;
}
