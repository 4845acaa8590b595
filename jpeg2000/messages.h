// Messages of the JPEG 2000 engine. Every text the engine reports goes to a
// message_sink that belongs to one operation and travels with its work: the
// code-stream, the JP2 reader and the parameter tree hold their operation's
// sink, the decoder hands it to the code-block jobs it runs on other
// threads, and an error carries its text in the j2k::failure it throws, so
// that whichever thread meets a message, it reaches its operation. Nothing
// here touches the standard streams or any process-wide setting.
//
// Texts are formatted as the engine has always shown them: lines of at most 80
// columns, each starting with a one-blank indent, a tab at the start of a line
// indenting that paragraph by 4 more blanks. An error reaches its sink when
// the operation catches it (j2k::report), each line on its own (without the
// newline); a warning is delivered where it arises, its lines with their
// newlines as one text, and returns.
#pragma once

#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace j2k {

class message_sink {
public:
    virtual ~message_sink() = default;
    // One formatted line of an error, lead indent included, no newline.
    virtual void error_line(std::string_view line) = 0;
    // A whole warning: its formatted lines, each ended by a newline.
    virtual void warning(std::string_view text) = 0;
    // The width the texts are wrapped at (at most 80 is used; 0: not
    // wrapped, each line of the text whole).
    virtual int line_width() const { return 80; }
};

// Thrown at the end of every error report, holding the unformatted text
// (what()); the operation that catches it hands it to its sink with report.
class failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A failure of the whole code-stream rather than of one tile (its structures
// would cost more than the operation allows, or it holds no data at all):
// nothing of the image is worth decoding.
class refusal : public failure {
public:
    using failure::failure;
};

// A code-stream of a kind the engine does not decode (high-throughput
// coding): not damage, and nothing of it is decoded.
class unsupported : public refusal {
public:
    using refusal::refusal;
};

// An error's formatted lines to a sink (none: dropped).
void report(message_sink* sink, const failure& error);

// A sink shared by the jobs of an operation on several threads: each text
// passes to the operation's sink at once, one thread at a time.
class shared_sink final : public message_sink {
public:
    explicit shared_sink(message_sink* to) : to_(to) {}
    void error_line(std::string_view line) override;
    void warning(std::string_view text) override;
    int line_width() const override { return to_ ? to_->line_width() : 80; }

private:
    message_sink* to_;
    std::mutex lock_;
};

// Word-wrapping formatter: feed characters, collect finished lines.
class wrapped_text {
public:
    explicit wrapped_text(int width);
    void put(char c);
    void put(std::string_view text) {
        for (char c : text)
            put(c);
    }
    // Ends the current line when it holds more than indentation.
    void sync();
    // The finished lines since the last take, each without its newline.
    std::string take_lines(bool with_newlines);
    bool has_lines() const { return !done_.empty(); }

private:
    void start_line(int indent);
    void emit(std::string_view chars);

    static constexpr int max_indent = 40;
    static constexpr int lead_indent = 1;
    std::string line_;
    int width_;
    int tab_indent_ = 0;
    bool at_line_start_ = true;
    std::string done_; // finished lines separated by '\n'
};

// Streams text into an error: end it with raise(), which throws j2k::failure.
class error_report {
public:
    template <typename T>
    error_report& operator<<(const T& v) {
        std::ostringstream s;
        s << v;
        text_ += s.str();
        return *this;
    }
    [[noreturn]] void raise();
    // The same, throwing j2k::refusal.
    [[noreturn]] void refuse();

private:
    std::string text_;
};

// Streams text into a warning, delivered to the sink (none: dropped) when
// the report goes out of scope.
class warning_report {
public:
    explicit warning_report(message_sink* sink);
    ~warning_report();
    template <typename T>
    warning_report& operator<<(const T& v) {
        std::ostringstream s;
        s << v;
        text_.put(s.str());
        return *this;
    }

private:
    message_sink* sink_;
    wrapped_text text_;
};

// One-line forms of the two reports.
[[noreturn]] void fail(std::string_view text);
[[noreturn]] void refuse(std::string_view text);
// Ends the operation on a high-throughput code-stream (j2k::unsupported).
[[noreturn]] void refuse_high_throughput();
void warn(message_sink* sink, std::string_view text);

} // namespace j2k
