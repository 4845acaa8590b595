/*
 * Formats messages into wrapped lines and delivers them. An error is wrapped when it is caught and
 * passed on line by line. A warning is wrapped as it is streamed and handed over whole when its
 * report is destroyed. fail and refuse throw their text unformatted.
 */
#include "jpeg2000/messages.h"

#include <algorithm>

namespace j2k {

void report(message_sink* sink, const failure& error) {
    if (!sink) return;
    // The text is wrapped at the sink's width and then split at the newlines; after
    // take_lines(false) the last line has no newline after it, so end is npos for that line.
    wrapped_text text(sink->line_width());
    text.put(error.what());
    text.sync();
    const std::string lines = text.take_lines(false);
    if (lines.empty()) return;
    for (size_t start = 0;;) {
        const size_t end = lines.find('\n', start);
        sink->error_line(std::string_view(lines).substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
}

void shared_sink::error_line(std::string_view line) {
    // The lock serialises the texts of every thread; a null target drops them.
    std::lock_guard<std::mutex> hold(lock_);
    if (to_) to_->error_line(line);
}

void shared_sink::warning(std::string_view text) {
    std::lock_guard<std::mutex> hold(lock_);
    if (to_) to_->warning(text);
}

// Widths are capped at 80, and zero or a negative width means no wrapping.
wrapped_text::wrapped_text(int width) : width_(width > 0 ? std::min(width, 80) : 0) {
    start_line(lead_indent);
}

void wrapped_text::start_line(int indent) {
    line_.assign(static_cast<size_t>(indent), ' ');
    at_line_start_ = true;
}

void wrapped_text::emit(std::string_view chars) {
    done_.append(chars);
    done_.push_back('\n');
}

void wrapped_text::put(char c) {
    if (c == '\t') {
        if (at_line_start_) {
            // Each leading tab adds up to 4 blanks, capped so that lead and tab indent reach at
            // most 40: after 9 tabs the indent is 37, a tenth tab adds 3 and later tabs add none.
            int n = std::min(4, max_indent - lead_indent - tab_indent_);
            if (n > 0) {
                line_.append(static_cast<size_t>(n), ' ');
                tab_indent_ += n;
            }
            return;
        }
        c = ' ';
    }
    if (c == '\n') {
        emit(line_);
        tab_indent_ = 0;
        start_line(lead_indent);
        return;
    }
    line_.push_back(c);
    at_line_start_ = false;
    if (width_ == 0 || static_cast<int>(line_.size()) <= width_) return;
    // Break the line at the last blank after the indentation, or hard at the
    // width when a word fills the whole line.
    size_t first = line_.find_first_not_of(' ');
    if (first == std::string::npos) return; // blanks only: nothing to break
    size_t cut = line_.size();
    while (cut > first && line_[cut - 1] != ' ')
        --cut;
    size_t rest;
    // For example, at width 10 the line " aaa bbbbbb" breaks after the blank at index 4, so " aaa"
    // is emitted and " bbbbbb" starts the next line; with no blank, the line is cut hard at the
    // width and the one extra character carries over.
    if (cut <= first) {
        cut = static_cast<size_t>(width_);
        rest = cut;
    } else {
        rest = cut;
        while (cut > first && line_[cut - 1] == ' ')
            --cut;
    }
    emit(std::string_view(line_).substr(0, cut));
    std::string tail = line_.substr(rest);
    // Continuation lines keep the paragraph's tab indent, which only a newline resets.
    start_line(lead_indent + tab_indent_);
    line_ += tail;
    at_line_start_ = tail.empty();
}

void wrapped_text::sync() {
    // A line that holds only indentation is not emitted, and the tab indent survives for whatever
    // is put next.
    if (!at_line_start_) {
        emit(line_);
        start_line(lead_indent + tab_indent_);
    }
    at_line_start_ = true;
}

std::string wrapped_text::take_lines(bool with_newlines) {
    std::string out;
    out.swap(done_);
    // The swap leaves done_ empty for the next take.
    if (!with_newlines && !out.empty()) out.pop_back();
    return out;
}

void error_report::raise() {
    throw failure(text_);
}

void error_report::refuse() {
    throw refusal(text_);
}

warning_report::warning_report(message_sink* sink)
    : sink_(sink), text_(sink ? sink->line_width() : 80) {}

warning_report::~warning_report() {
    text_.sync();
    // The newlines are kept, because a warning goes to its sink as one text.
    std::string text = text_.take_lines(true);
    // A warning with nothing but blanks and newlines is no message.
    if (sink_ && text.find_first_not_of(" \n") != std::string::npos) sink_->warning(text);
}

void fail(std::string_view text) {
    error_report r;
    r << text;
    r.raise();
}

void refuse(std::string_view text) {
    error_report r;
    r << text;
    r.refuse();
}

void refuse_high_throughput() {
    throw unsupported("The file is high-throughput JPEG 2000, which Vx does not decode");
}

// The report delivers the warning when it is destroyed at the end of this call.
void warn(message_sink* sink, std::string_view text) {
    warning_report r(sink);
    r << text;
}

} // namespace j2k
