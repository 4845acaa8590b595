// How many threads LibRaw's loops may start. LibRaw runs them on the OpenMP
// runtime it was built with (libgomp), whose threads are not ImgLib's work
// pool: when the runtime cannot start one (no address space for its stack)
// it ends the process. So before LibRaw's work the loading thread's count
// is lowered to what the address space takes at that moment, down to one,
// where no thread is started at all. With room to spare nothing changes.
#include <dlfcn.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>

#include "imglib/formats/raw.h"

namespace {

// The most a LibRaw loop allocates for each of its threads: AHD's tile
// buffers, 26 bytes for each of 512 x 512 pixels.
constexpr uint64_t kThreadWork = uint64_t{8} << 20;

// A size of OMP_STACKSIZE or GOMP_STACKSIZE: a number in kilobytes, or
// with a B, K, M or G suffix; 0 when unset or unreadable.
uint64_t StackSetting(const char* name) {
    const char* text = std::getenv(name);
    if (!text) return 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (end == text) return 0;
    while (std::isspace(static_cast<unsigned char>(*end)))
        ++end;
    switch (std::toupper(static_cast<unsigned char>(*end))) {
        case 'B':
            return value;
        case 'M':
            return uint64_t{value} << 20;
        case 'G':
            return uint64_t{value} << 30;
        default:
            return uint64_t{value} << 10;
    }
}

struct OpenMpRuntime {
    int (*maxThreads)() = nullptr;
    void (*setThreads)(int) = nullptr;
    uint64_t threadBytes = 0; // a thread's stack, its guard page and its work
};

// The runtime LibRaw brought with it, when it has one: loaded as LibRaw's
// own dependency, it is looked up, never loaded here.
const OpenMpRuntime& Runtime() {
    static const OpenMpRuntime runtime = [] {
        OpenMpRuntime r;
        void* gomp = dlopen("libgomp.so.1", RTLD_NOW | RTLD_NOLOAD);
        if (!gomp) return r;
        r.maxThreads = reinterpret_cast<int (*)()>(dlsym(gomp, "omp_get_max_threads"));
        r.setThreads = reinterpret_cast<void (*)(int)>(dlsym(gomp, "omp_set_num_threads"));
        if (!r.maxThreads || !r.setThreads) return OpenMpRuntime{};
        // The runtime's stacks: its settings, else the threads' default.
        uint64_t stack = StackSetting("OMP_STACKSIZE");
        if (!stack) stack = StackSetting("GOMP_STACKSIZE");
        pthread_attr_t attr;
        if (!stack && pthread_getattr_default_np(&attr) == 0) {
            size_t size = 0;
            pthread_attr_getstacksize(&attr, &size);
            pthread_attr_destroy(&attr);
            stack = size;
        }
        r.threadBytes = stack + static_cast<uint64_t>(sysconf(_SC_PAGESIZE)) + kThreadWork;
        return r;
    }();
    return runtime;
}

// Whether bytes of memory can be mapped now (charged as the stacks and
// buffers are, never touched).
bool Fits(uint64_t bytes) {
    if (bytes > SIZE_MAX / 2) return false;
    void* probe = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (probe == MAP_FAILED) return false;
    munmap(probe, bytes);
    return true;
}

} // namespace

ILRawThreadLimit::ILRawThreadLimit(uint64_t held) {
    const OpenMpRuntime& omp = Runtime();
    if (!omp.setThreads) return;
    const int wanted = omp.maxThreads();
    int threads = wanted;
    while (threads > 1 && !Fits(held + uint64_t(threads - 1) * omp.threadBytes))
        --threads;
    if (threads == wanted) return;
    omp.setThreads(threads);
    previous_ = wanted;
}

ILRawThreadLimit::~ILRawThreadLimit() {
    if (previous_) Runtime().setThreads(previous_);
}
