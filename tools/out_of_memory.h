// The tools' answer where the runtime itself runs out of memory. Under an
// address space that barely lets a program start, the C++ runtime cannot
// set aside its reserve for exceptions; the first allocation that fails
// then finds no memory for its std::bad_alloc, and the runtime ends the
// process from std::terminate ("terminate called without an active
// exception", SIGABRT). That end becomes the tool's "Out of memory" and
// exit status 1; any other reason to terminate keeps the runtime's own.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <exception>

namespace tools {

namespace detail {

inline const char* out_of_memory_text = nullptr;
inline std::terminate_handler runtime_terminate = nullptr;

[[noreturn]] inline void terminate_out_of_memory() {
    // A throw that found no memory leaves no exception behind; a small
    // allocation that fails as well tells that memory is what ran out.
    if (!std::current_exception()) {
        void* probe = std::malloc(4096);
        if (!probe) {
            const char* text = out_of_memory_text;
            if (write(STDERR_FILENO, text, std::strlen(text)) < 0) _exit(1);
            _exit(1);
        }
        std::free(probe);
    }
    if (runtime_terminate) runtime_terminate();
    std::abort();
}

} // namespace detail

// Installs the handler; text is the whole line written, e.g.
// "iltool: Out of memory\n". Call first thing in main.
inline void exit_when_out_of_memory(const char* text) {
    detail::out_of_memory_text = text;
    detail::runtime_terminate = std::set_terminate(detail::terminate_out_of_memory);
}

} // namespace tools
